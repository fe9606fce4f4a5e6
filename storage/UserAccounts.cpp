/*
 * Registers users and checks their passwords against entries under "<name>:password" in the
 * application store, read through valuePart(). New entries are written as PasswordHash strings. A
 * clear-text entry that still matches is rewritten as a hash on its first successful check.
 */
#include "UserAccounts.h"

#include "PasswordHash.h"
#include "StorageInterface.h"
#include "StoreLogging.h"

UserAccounts::UserAccounts(StorageInterface* store)
    : m_store(store)
{
}

const QByteArray& UserAccounts::activeKey()
{
    static const QByteArray key = QByteArrayLiteral("user:active");
    return key;
}

QByteArray UserAccounts::passwordKey(const QString& username)
{
    return username.toLatin1() + ":password";
}

QByteArray UserAccounts::valueOf(const QByteArray& key) const
{
    return m_store ? StorageInterface::valuePart(m_store->get(key)) : QByteArray();
}

QByteArray UserAccounts::activeUser() const
{
    return valueOf(activeKey());
}

UserAccounts::Registration UserAccounts::registerUser(
    const QString& username, const QString& password, const QString& password2)
{
    if (password.isEmpty() || password2.isEmpty() || password != password2 || username.isEmpty())
        return Registration::Invalid;
    if (!m_store)
        return Registration::StoreFailed;
    const QByteArray key = passwordKey(username);
    // Any non-empty stored value, hash or clear text, means the name is already taken.
    if (!valueOf(key).isEmpty()) {
        qCDebug(lcStore) << "already exists";
        return Registration::Exists;
    }
    const QByteArray hash = PasswordHash::make(password.toLatin1());
    if (hash.isEmpty() || m_store->set(key, hash) != 1)
        return Registration::StoreFailed;
    return Registration::Registered;
}

bool UserAccounts::checkPassword(const QString& username, const QString& password)
{
    if (!m_store || username.isEmpty())
        return false;
    const QByteArray key = passwordKey(username);
    const QByteArray given = password.toLatin1();
    const PasswordHash::Match match = PasswordHash::verify(valueOf(key), given);
    // The rewrite is tried only after a ClearText match. Its failure is only logged and the check
    // still succeeds, so the next log-in tries again.
    if (match == PasswordHash::Match::ClearText) {
        const QByteArray hash = PasswordHash::make(given);
        const bool replaced = !hash.isEmpty() && m_store->set(key, hash) == 1;
        qCDebug(lcStore) << "UserAccounts::checkPassword()"
                         << "clear-text entry replaced by a hash:" << replaced;
    }
    // Both Hashed and ClearText count as a correct password.
    return match != PasswordHash::Match::No;
}
