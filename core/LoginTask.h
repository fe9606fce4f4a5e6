#pragma once

#include <QRunnable>
#include <QString>

class AccountService;
class ProxySettings;
class SessionContext;
class StorageInterface;

// Checks a login off the GUI thread (the password hash is slow on purpose) and applies the
// user's proxy choice. It reports back by emitting the account service's signals, which
// reach receivers on the GUI thread queued. The pool deletes it after run().
class LoginTask : public QRunnable {
public:
    LoginTask(const QString& username, const QString& password, AccountService* accounts);
    void run() override;

private:
    bool logIn();
    bool rememberSessionSecret(StorageInterface* store);
    void applyProxyChoice();

    QString m_username;
    QString m_password;
    AccountService* m_accounts;
    SessionContext* m_context;
    ProxySettings* m_proxy;
};
