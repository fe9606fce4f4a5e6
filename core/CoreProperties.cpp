// The stores the controller holds and the five properties the pages read and write.
// Worker tasks use both, so the handles and the text fields are read under m_fieldLock.
#include "Core.h"

#include "CoreLogging.h"
#include "StorageInterface.h"
#include "UserAccounts.h"

#include <QCoreApplication>

namespace {

using Lock = std::lock_guard<std::mutex>;

} // namespace

// ---- stores -------------------------------------------------------------------------

QSharedPointer<StorageInterface> Core::storage() const
{
    // Hands out a copy of the shared handle taken under the lock, so the caller uses the store
    // outside the lock.
    Lock lock(m_fieldLock);
    return m_storage;
}

QSharedPointer<StorageInterface> Core::session() const
{
    Lock lock(m_fieldLock);
    return m_session;
}

// Adopts the raw store only when no store is set yet; if one is already set, the new pointer is
// not taken, and the log line is written in both cases.
void Core::setStorage(StorageInterface* store)
{
    qCDebug(lcCore) << "SET";
    if (!store) {
        qCDebug(lcCore) << "RETURN";
        return;
    }
    {
        Lock lock(m_fieldLock);
        if (!m_storage)
            m_storage.reset(store);
    }
    qCDebug(lcCore) << "Core::setStorage" << "succes";
}

// Same rule for a shared handle: the first non-null store that is set is kept, and later calls
// change nothing.
void Core::setStorage(const QSharedPointer<StorageInterface>& store)
{
    if (!store)
        return;
    {
        Lock lock(m_fieldLock);
        if (!m_storage)
            m_storage = store;
    }
    qCDebug(lcCore) << "Core::setStorage" << "succes";
}

// The session slot follows the same rule: it adopts the raw store only while empty.
void Core::setSession(StorageInterface* store)
{
    if (!store)
        return;
    {
        Lock lock(m_fieldLock);
        if (!m_session)
            m_session.reset(store);
    }
    qCDebug(lcCore) << "Core::setSession" << "succes";
}

void Core::setSession(const QSharedPointer<StorageInterface>& store)
{
    if (!store)
        return;
    {
        Lock lock(m_fieldLock);
        if (!m_session)
            m_session = store;
    }
    qCDebug(lcCore) << "Core::setSession" << "succes";
}

QByteArray Core::storeValue(const QByteArray& key) const
{
    const auto store = storage();
    // Gives the value part of the stored record, or an empty array when no store is set.
    return store ? StorageInterface::valuePart(store->get(key)) : QByteArray();
}

int Core::storeSet(const QByteArray& key, const QByteArray& value)
{
    const auto store = storage();
    // Returns 0 when no store is set, otherwise the store's own result; userWorkspace treats a
    // result of 1 as stored.
    return store ? store->set(key, value) : 0;
}

QString Core::valFromStorageVal(const QByteArray& stored)
{
    return QString::fromLatin1(StorageInterface::valuePart(stored));
}

QByteArray Core::activeUserPassword() const
{
    // The password key is derived from the active user's name, so it changes as soon as the active
    // user does.
    return storeValue(UserAccounts::passwordKey(userActive()));
}

// ---- properties ---------------------------------------------------------------------

QString Core::userActive() const
{
    return QString::fromLatin1(storeValue(UserAccounts::activeKey()));
}

void Core::setUserActive(const QString& name)
{
    storeSet(UserAccounts::activeKey(), name.toLatin1());
    // The signal is sent even when the name did not change or no store is set.
    emit userActiveChanged();
}

QString Core::userWorkspace()
{
    // Each user has their own key, for example user "ani" reads "ani:workspace"; with no active
    // user the key is ":workspace".
    const QByteArray key = userActive().toLatin1() + ":workspace";
    const QString stored = QString::fromLatin1(storeValue(key));
    if (!stored.isEmpty())
        return stored;
    // With nothing stored, the program's folder is stored and returned; the change signal is sent
    // only when the store reports 1, and the folder is returned either way.
    const QString folder = QCoreApplication::applicationDirPath();
    if (storeSet(key, folder.toLatin1()) == 1)
        emit userWorkspaceChanged();
    return folder;
}

void Core::setUserWorkspace(const QString& folder)
{
    // An empty folder is ignored without a signal, so the stored workspace stays as it was.
    if (folder.isEmpty())
        return;
    storeSet(userActive().toLatin1() + ":workspace", folder.toLatin1());
    emit userWorkspaceChanged();
}

QString Core::proxyJson() const
{
    return QString::fromLatin1(storeValue(userActive().toLatin1() + ":proxy"));
}

void Core::setProxyJson(const QString& json)
{
    // The text is stored as Latin-1, so any character outside it is saved as '?' and reads back
    // different from what was given.
    storeSet(userActive().toLatin1() + ":proxy", json.toLatin1());
    emit proxyJsonChanged();
}

QString Core::userSessionName() const
{
    Lock lock(m_fieldLock);
    return m_userSessionName;
}

void Core::setUserSessionName(const QString& name)
{
    {
        Lock lock(m_fieldLock);
        // An unchanged name returns without a signal, and the signal is sent only after the lock
        // is released.
        if (m_userSessionName == name)
            return;
        m_userSessionName = name;
    }
    emit userSessionNameChanged();
}

QString Core::accessToken() const
{
    Lock lock(m_fieldLock);
    return m_accessToken;
}

void Core::setAccessToken(const QString& token)
{
    {
        Lock lock(m_fieldLock);
        // Same rule as the session name: the signal is sent only on a real change and outside the
        // lock.
        if (m_accessToken == token)
            return;
        m_accessToken = token;
    }
    emit accessTokenChanged();
}
