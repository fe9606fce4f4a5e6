#include "LoadUserSession.h"

#include "Core.h"
#include "CoreLogging.h"
#include "StorageCipher.h"
#include "StoreRekey.h"
#include "Utils.h"

#include <QDir>

#include <mutex>

namespace {

// Openings of two sessions at once would interleave on the one session store: the store
// could end up open for one session while the controller names the other, and the
// first opening could create a second store object that is then dropped. One opening
// at a time, from taking the store to naming the session.
std::mutex g_openingLock;

} // namespace

LoadUserSession::LoadUserSession(Core* core, const QVariantMap& ctx)
    : m_core(core)
    , m_ctx(ctx)
{
    setAutoDelete(false);
}

void LoadUserSession::run()
{
    emit sessionLoaded(loadSync(m_core, m_ctx));
}

QVariantMap LoadUserSession::loadSync(Core* core, const QVariantMap& ctx)
{
    const QByteArray secret = core->activeUserPassword();
    if (secret.isEmpty()) {
        qCDebug(lcCore) << "Page::loadUserSession()"
                        << "userSecretKey.isEmpty()";
        qCDebug(lcCore) << "Page::loadUserSession()"
                        << "success: " << 0;
        return QVariantMap { { QStringLiteral("success"), false } };
    }
    return openSession(core, ctx, secret);
}

// The pass phrase is the user's secret, ":" and the session key.
QVariantMap LoadUserSession::openSession(Core* core, const QVariantMap& ctx, const QByteArray& secret)
{
    qCDebug(lcCore) << "Page::loadUserSession()"
                    << "start";
    std::lock_guard<std::mutex> opening(g_openingLock);
    QSharedPointer<StorageInterface> store = core->session();
    const bool isNew = !store;
    if (store) {
        store->close();
    } else {
        auto* created = new StorageCipher;
        created->moveToThread(core->thread());
        store.reset(created);
    }

    const QString folder = core->userWorkspace() + QStringLiteral("/data/sessions");
    QDir().mkpath(folder);
    const QString key = Utils::sessionKey(ctx, ctx.value(QStringLiteral("key")).toString());
    qCDebug(lcCore) << "Page::loadUserSession()"
                    << "session path: " << folder;

    // The folder goes in as UTF-8 so that any workspace path survives; the key part
    // keeps its Latin-1 bytes, which name the file.
    const QByteArray name = folder.toUtf8() + "::" + key.toLatin1();
    const QByteArray pass = secret + ':' + key.toLatin1();
    const bool success
        = store->open(name, pass) || (upgradeOldStore(name, key.toLatin1(), pass) && store->open(name, pass));

    QVariantMap result;
    if (success) {
        core->setSession(store);
        core->setUserSessionName(key);
        Utils::copyAdditionalKeys(ctx, result);
        result[QStringLiteral("owner")] = ctx.value(QStringLiteral("owner"));
        result[QStringLiteral("objId")] = ctx.value(QStringLiteral("objId"));
        result[QStringLiteral("isNew")] = isNew;
    } else {
        core->setUserSessionName(QString());
    }
    result[QStringLiteral("success")] = success;
    qCDebug(lcCore) << "Page::loadUserSession()"
                    << "success: " << int(success) << "is new: " << int(isNew) << "end";
    return result;
}

// Stores written before sessions were keyed by the user's secret open with the session
// key alone; such a store is re-keyed once, in place, so that its records stay.
bool LoadUserSession::upgradeOldStore(const QByteArray& name, const QByteArray& oldPass, const QByteArray& pass)
{
    if (!StoreRekey::replacePassPhrase(StorageCipher::filePathForName(name), oldPass, pass))
        return false;
    qCInfo(lcCore) << "Page::loadUserSession()"
                   << "a session store was upgraded to the user's pass phrase";
    return true;
}
