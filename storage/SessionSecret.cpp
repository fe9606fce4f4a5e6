/*
 * Derives a user's session secret from the typed password and a per-user salt kept in the
 * application store. saltOf() reads the salt under saltKey(), or creates and stores one. derive()
 * then runs PasswordHash's PBKDF2 with this class's own work factor and returns the result as hex.
 */
#include "SessionSecret.h"

#include "PasswordHash.h"
#include "StorageInterface.h"
#include "StoreLogging.h"

#include <botan/auto_rng.h>

#include <atomic>
#include <exception>

namespace {

const int kSaltBytes = 16;
const int kMaxIterations = 100000000;

std::atomic<int> g_iterations { SessionSecret::kDefaultIterations };

QByteArray randomSalt()
{
    QByteArray salt(kSaltBytes, '\0');
    try {
        Botan::AutoSeeded_RNG rng;
        rng.randomize(reinterpret_cast<uint8_t*>(salt.data()), static_cast<size_t>(salt.size()));
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "SessionSecret: no random salt:" << e.what();
        return QByteArray();
    }
    // The 16 random bytes are kept as 32 hex characters, and it is this hex text, not the raw
    // bytes, that later goes into derive().
    return salt.toHex();
}

} // namespace

QByteArray SessionSecret::saltKey(const QString& username)
{
    return username.toLatin1() + ":salt";
}

QByteArray SessionSecret::saltOf(StorageInterface* store, const QString& username)
{
    if (!store || username.isEmpty())
        return QByteArray();
    const QByteArray key = saltKey(username);
    const QByteArray stored = StorageInterface::valuePart(store->get(key));
    if (!stored.isEmpty())
        return stored;
    const QByteArray salt = randomSalt();
    // A salt counts only once it is stored; handing out an unstored one would give a secret that
    // cannot be derived again at the next log-in.
    if (salt.isEmpty() || store->set(key, salt) != 1) {
        qCWarning(lcStore) << "SessionSecret::saltOf()"
                           << "the salt could not be stored";
        return QByteArray();
    }
    qCDebug(lcStore) << "SessionSecret::saltOf()"
                     << "new salt for an account";
    return salt;
}

QByteArray SessionSecret::derive(const QByteArray& password, const QByteArray& salt)
{
    if (password.isEmpty() || salt.isEmpty())
        return QByteArray();
    // 32 derived bytes become 64 lowercase hex characters, which is why the secret never contains
    // ':'.
    return PasswordHash::derive(password, iterations(), salt).toHex();
}

int SessionSecret::iterations()
{
    return g_iterations.load();
}

void SessionSecret::setIterations(int iterations)
{
    g_iterations.store(qBound(1, iterations, kMaxIterations));
}
