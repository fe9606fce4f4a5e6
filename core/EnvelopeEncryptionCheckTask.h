#pragma once

#include <QObject>
#include <QRunnable>
#include <QVariantMap>

// Tells which of a tender's envelope packages exist in the workspace, with their MD5, off
// the GUI thread (hashing a large package takes a while). The pool deletes it after run().
class EnvelopeEncryptionCheckTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    EnvelopeEncryptionCheckTask(const QVariantMap& ctx, const QString& workspace);
    void run() override;

signals:
    void packChecked(QVariantMap ctx);

private:
    QVariantMap check() const;

    QVariantMap m_ctx;
    QString m_workspace;
};
