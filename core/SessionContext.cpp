/*
 * Shared controller state behind one std::mutex. The store handles and text fields are copied out
 * under the lock, and the stores are used outside it. Per-user values live in the application
 * store under keys built from the active user's name, such as "ana:workspace". Setters emit their
 * change signals after the lock is released, and the session guards check a request's session key
 * and folder names before session work begins.
 */
#include "SessionContext.h"

#include "CoreLogging.h"
#include "Installation.h"
#include "StorageInterface.h"
#include "UserAccounts.h"
#include "Utils.h"

#include <QDateTime>

#include "CoreAnswers.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

} // namespace

// ---- stores -------------------------------------------------------------------------

QSharedPointer<StorageInterface> SessionContext::storage() const
{
    Lock lock(m_lock);
    // Returns a copy of the shared pointer, so the caller can keep using the store after the lock
    // is released, even if releaseStores() runs meanwhile.
    return m_storage;
}

QSharedPointer<StorageInterface> SessionContext::session() const
{
    Lock lock(m_lock);
    return m_session;
}

void SessionContext::setStorage(const QSharedPointer<StorageInterface>& store)
{
    // A null store is ignored, and the first non-null store stays for the life of the context, or
    // until releaseStores().
    if (!store)
        return;
    Lock lock(m_lock);
    if (!m_storage)
        m_storage = store;
}

void SessionContext::setSession(const QSharedPointer<StorageInterface>& store)
{
    if (!store)
        return;
    Lock lock(m_lock);
    if (!m_session)
        m_session = store;
}

void SessionContext::releaseStores()
{
    Lock lock(m_lock);
    m_storage.reset();
    m_session.reset();
}

QByteArray SessionContext::storeValue(const QByteArray& key) const
{
    const auto store = storage();
    // With no application store, reads give an empty array.
    return store ? StorageInterface::valuePart(store->get(key)) : QByteArray();
}

int SessionContext::storeSet(const QByteArray& key, const QByteArray& value)
{
    const auto store = storage();
    // Without a store this returns 0, the same as a failed write, so callers checking for 1 treat
    // both alike.
    return store ? store->set(key, value) : 0;
}

QByteArray SessionContext::activeUserPassword() const
{
    // Read before taking the lock: userActive() goes through storage(), which locks the same
    // non-recursive mutex.
    const QString active = userActive();
    Lock lock(m_lock);
    // An empty active name never matches, even if a secret was remembered for an empty username.
    return !active.isEmpty() && active == m_secretUser ? m_secret : QByteArray();
}

void SessionContext::rememberUserSecret(const QString& username, const QByteArray& secret)
{
    Lock lock(m_lock);
    // The previous secret's bytes are zeroed before they are replaced.
    m_secret.fill('\0');
    m_secretUser = username;
    m_secret = secret;
}

void SessionContext::forgetUserSecret()
{
    Lock lock(m_lock);
    // Overwrites the bytes this context holds before letting them go.
    m_secret.fill('\0');
    m_secret.clear();
    m_secretUser.clear();
}

// ---- values kept per user -----------------------------------------------------------

QString SessionContext::userActive() const
{
    // The active user's name is stored as Latin-1 bytes, and an unset key reads as an empty name.
    return QString::fromLatin1(storeValue(UserAccounts::activeKey()));
}

void SessionContext::setUserActive(const QString& name)
{
    storeSet(UserAccounts::activeKey(), name.toLatin1());
    emit userActiveChanged();
}

QString SessionContext::userWorkspace()
{
    // For user "ana" the key is "ana:workspace"; with no active user it is ":workspace".
    const QByteArray key = userActive().toLatin1() + ":workspace";
    const QString stored = QString::fromLatin1(storeValue(key));
    if (!stored.isEmpty())
        return stored;
    const QString folder = Installation::defaultWorkspace();
    // A default workspace is stored on first read, and the change is signalled only when the store
    // reports the write succeeded (1).
    if (storeSet(key, folder.toLatin1()) == 1)
        emit userWorkspaceChanged();
    return folder;
}

void SessionContext::setUserWorkspace(const QString& folder)
{
    // An empty folder is ignored, so a workspace cannot be cleared through this setter.
    if (folder.isEmpty())
        return;
    storeSet(userActive().toLatin1() + ":workspace", folder.toLatin1());
    emit userWorkspaceChanged();
}

QString SessionContext::proxyJson() const
{
    return QString::fromLatin1(storeValue(userActive().toLatin1() + ":proxy"));
}

void SessionContext::setProxyJson(const QString& json)
{
    storeSet(userActive().toLatin1() + ":proxy", json.toLatin1());
    emit proxyJsonChanged();
}

// ---- session fields -----------------------------------------------------------------

QString SessionContext::userSessionName() const
{
    Lock lock(m_lock);
    return m_userSessionName;
}

void SessionContext::setUserSessionName(const QString& name)
{
    {
        Lock lock(m_lock);
        // An unchanged name returns early, so no signal fires.
        if (m_userSessionName == name)
            return;
        m_userSessionName = name;
    }
    // Emitted after the lock is released, so slots that call the getters do not block on the same
    // mutex.
    emit userSessionNameChanged();
}

QString SessionContext::accessToken() const
{
    Lock lock(m_lock);
    return m_accessToken;
}

void SessionContext::setAccessToken(const QString& token)
{
    {
        Lock lock(m_lock);
        if (m_accessToken == token)
            return;
        m_accessToken = token;
    }
    emit accessTokenChanged();
}

// ---- guards -------------------------------------------------------------------------

QString SessionContext::sessionRefusal(
    const QVariantMap& ctx, const QString& explicitKey, const QString& notLoadedMessage) const
{
    if (!session())
        return notLoadedMessage;
    const QString current = userSessionName();
    // An empty session name refuses every request, even one whose key is also empty.
    if (current.isEmpty() || current != Utils::sessionKey(ctx, explicitKey))
        return CoreAnswers::CoreText::tr("Wrong session key");
    return QString();
}

bool SessionContext::hasSafeNames(const QVariantMap& ctx, const QStringList& names)
{
    // An empty name list passes, and a missing ctx value is checked as an empty string.
    for (const QString& name : names) {
        if (!Utils::isSafePathComponent(ctx.value(name).toString())) {
            qCDebug(lcCore) << "Core: refused an unsafe folder name in" << name;
            return false;
        }
    }
    return true;
}

void SessionContext::logEvent(const QString& text, bool isError)
{
    const auto store = session();
    if (!store)
        return;
    // The key is the event's local time in Qt::TextDate form, to the second.
    const QByteArray key = "event-" + QDateTime::currentDateTime().toString(Qt::TextDate).toLatin1();
    const QByteArray value = (isError ? QByteArrayLiteral("error: ") : QByteArrayLiteral("info: ")) + text.toLatin1();
    store->set(key, value);
}
