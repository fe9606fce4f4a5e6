#pragma once

#include <QByteArray>

// The form in which account passwords are kept in the application store: a salted,
// slow PBKDF2-HMAC-SHA-256 hash that carries its own parameters,
//   $pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>
// so that the work factor can be raised later without breaking older entries.
// Entries written by older installations hold the password itself; verify() still
// accepts those once so that the caller can replace them by a hash.
class PasswordHash {
public:
    enum class Match { No, Hashed, ClearText };

    // A new hash of the password with a fresh random salt and the current work factor.
    // Empty when the hash cannot be made.
    static QByteArray make(const QByteArray& password);
    static QByteArray make(const QByteArray& password, int iterations, const QByteArray& salt);

    // Compares in constant time. An empty password or stored value never matches.
    static Match verify(const QByteArray& stored, const QByteArray& password);
    static bool isHash(const QByteArray& stored);

    // The work factor of new hashes. Tests lower it; the program keeps the default.
    static int iterations();
    static void setIterations(int iterations);
    static const int kDefaultIterations = 600000;

    // 32 bytes of PBKDF2-HMAC-SHA-256 of the password; empty when the derivation fails.
    static QByteArray derive(const QByteArray& password, int iterations, const QByteArray& salt);
};
