#pragma once

#include <QByteArray>
#include <QString>

class StorageInterface;

// The secret that keys a user's session stores. It is derived at log-in from the typed
// password with a slow PBKDF2 and a random salt of that user, kept in the application store
// under user name + ":salt". Neither the password nor the secret is ever stored; without
// the password the session stores stay closed, even to someone holding the files.
class SessionSecret {
public:
    static QByteArray saltKey(const QString& username);

    // The user's salt; a fresh one is made and stored when the account has none yet.
    // Empty when there is no salt and none can be stored.
    static QByteArray saltOf(StorageInterface* store, const QString& username);

    // The secret as lowercase hex (it never contains ":"); empty on failure.
    static QByteArray derive(const QByteArray& password, const QByteArray& salt);

    // The work factor. Tests lower it; the program keeps the default.
    static int iterations();
    static void setIterations(int iterations);
    static const int kDefaultIterations = 600000;
};
