#pragma once

#include <QRunnable>
#include <QString>

class Core;

// Checks a login off the GUI thread (the password hash is slow on purpose) and applies
// the user's proxy choice. The pool deletes it after run().
class LoginTask : public QRunnable
{
public:
    LoginTask(const QString& username, const QString& password, Core* core);
    void run() override;

private:
    bool logIn();
    void applyProxyChoice();

    QString m_username;
    QString m_password;
    Core* m_core;
};
