#pragma once

#include <QObject>
#include <QVariantMap>

class ProxySettings;
class SessionContext;

// Local user accounts: registration, login (checked on the worker pool, which reports back
// by this service's signals, queued to the GUI thread) and logout. The accounts live in the application store, which
// serializes its own use; logins are serialized by LoginTask.
class AccountService : public QObject {
    Q_OBJECT
public:
    AccountService(SessionContext* context, ProxySettings* proxy, QObject* parent);

    void registerUser(const QVariantMap& ctx);
    void logIn(const QVariantMap& ctx);
    // Ends the active user's login, forgets the user's session secret and closes the open
    // session; true when a user was logged in.
    bool logOut();

    SessionContext* context() const { return m_context; }
    ProxySettings* proxy() const { return m_proxy; }

signals:
    void userRegistered(QVariantMap ctx);
    void userLoggedIn(QVariantMap ctx);
    void checkingProxy();
    void checkingProxyDone(int type);

private:
    SessionContext* m_context;
    ProxySettings* m_proxy;
};
