#pragma once

#include <QByteArray>
#include <QString>

class StorageInterface;

// The account entries of the application store: user name + ":password" holds the
// password's hash (PasswordHash), "user:active" the name of the logged-in user.
// Names and passwords pass through Latin-1, as every store key and value does.
class UserAccounts {
public:
    explicit UserAccounts(StorageInterface* store);

    enum class Registration { Registered, Invalid, Exists, StoreFailed };
    Registration registerUser(const QString& username, const QString& password, const QString& password2);

    // True when the password fits the stored entry. An entry still holding a clear-text
    // password from an older installation is replaced by a hash on this success.
    bool checkPassword(const QString& username, const QString& password);

    QByteArray activeUser() const;
    static QByteArray passwordKey(const QString& username);
    static const QByteArray& activeKey();

private:
    QByteArray valueOf(const QByteArray& key) const;

    StorageInterface* m_store;
};
