#include "LoginTask.h"

#include "Core.h"
#include "CoreLogging.h"
#include "StorageInterface.h"
#include "UserAccounts.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace {

// Logins run on several pool threads; the check "nobody else is active" and the write
// of the active user must not interleave between two of them.
std::mutex g_loginLock;

} // namespace

LoginTask::LoginTask(const QString& username, const QString& password, Core* core)
    : m_username(username)
    , m_password(password)
    , m_core(core)
{
    setAutoDelete(true);
}

void LoginTask::run()
{
    const bool success = logIn();
    if (success)
        applyProxyChoice();
    emit m_core->userLoggedIn(QVariantMap{{QStringLiteral("success"), success}});
}

bool LoginTask::logIn()
{
    const auto store = m_core->storage();
    if (!store)
        return false;
    std::lock_guard<std::mutex> lock(g_loginLock);
    UserAccounts accounts(store.data());
    const QByteArray current = accounts.activeUser();
    if (!current.isEmpty() && current != m_username.toLatin1()) {
        qCDebug(lcCore) << "Core::userLogin()" << "another user is logged in";
        return false;
    }
    if (!accounts.checkPassword(m_username, m_password))
        return false;
    const bool stored = store->set(UserAccounts::activeKey(), m_username.toLatin1()) == 1;
    emit m_core->userActiveChanged();
    return stored;
}

void LoginTask::applyProxyChoice()
{
    emit m_core->checkingProxy();
    const QJsonDocument document = QJsonDocument::fromJson(m_core->proxyJson().toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject choice = document.object();
    const QString type = choice.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("auto")) {
        const int found = m_core->applySystemProxy();
        if (found < 0) {
            emit m_core->checkingProxyDone(QNetworkProxy::NoProxy);
            m_core->applyNoProxy();
        } else {
            emit m_core->checkingProxyDone(found);
        }
    } else if (type == QLatin1String("manual")) {
        m_core->setManualProxy(choice.toVariantMap());
    } else {
        m_core->setNoProxy();
    }
}
