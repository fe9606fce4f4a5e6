#pragma once

#include <QObject>
#include <QRunnable>
#include <QVariantMap>

class Core;

// Opens the store of one tender session in the workspace's "data/sessions" folder, on
// the worker pool, and reports the outcome with sessionLoaded. The pool does not delete
// it: Core::onSessionLoaded schedules it for deletion when the answer arrives.
class LoadUserSession : public QObject, public QRunnable {
    Q_OBJECT
public:
    LoadUserSession(Core* core, const QVariantMap& ctx);
    void run() override;

    // The same opening on the calling thread. Either way the pass phrase is the active
    // user's session secret, ":" and the session key; without a secret (nobody logged in)
    // the opening fails. Returns the result map to emit.
    static QVariantMap loadSync(Core* core, const QVariantMap& ctx);

signals:
    void sessionLoaded(QVariantMap ctx);

private:
    static QVariantMap openSession(Core* core, const QVariantMap& ctx, const QByteArray& secret);
    static bool upgradeOldStore(const QByteArray& name, const QByteArray& oldPass, const QByteArray& pass);

    Core* m_core;
    QVariantMap m_ctx;
};
