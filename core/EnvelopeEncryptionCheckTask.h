#pragma once

#include <QObject>
#include <QRunnable>
#include <QVariantMap>

class Core;

// Tells which of a tender's envelope packages exist in the workspace, with their MD5, off
// the GUI thread (hashing a large package takes a while). The pool deletes it after run().
class EnvelopeEncryptionCheckTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    EnvelopeEncryptionCheckTask(const QVariantMap& ctx, Core* core);
    void run() override;

signals:
    void packChecked(QVariantMap ctx);

private:
    QVariantMap check() const;

    QVariantMap m_ctx;
    Core* m_core;
    QString m_workspace;
};
