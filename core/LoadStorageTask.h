#pragma once

#include <QObject>
#include <QRunnable>

class Core;

// Opens the application store on the worker pool, so that the key derivation of the
// store's encryption does not hold up the window. The pool deletes it when done.
class LoadStorageTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    explicit LoadStorageTask(Core* core);
    void run() override;

    // The name of the application store; its file is the MD5 hex of this plus ".qlt".
    static const QByteArray& storeName();

private:
    Core* m_core;
};
