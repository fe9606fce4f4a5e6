#include "LoginTask.h"

#include "AccountService.h"
#include "CoreLogging.h"
#include "ProxySettings.h"
#include "SessionContext.h"
#include "SessionSecret.h"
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

LoginTask::LoginTask(const QString& username, const QString& password, AccountService* accounts)
    : m_username(username)
    , m_password(password)
    , m_accounts(accounts)
    , m_context(accounts->context())
    , m_proxy(accounts->proxy())
{
    setAutoDelete(true);
}

void LoginTask::run()
{
    const bool success = logIn();
    if (success)
        applyProxyChoice();
    emit m_accounts->userLoggedIn(QVariantMap { { QStringLiteral("success"), success } });
}

bool LoginTask::logIn()
{
    const auto store = m_context->storage();
    if (!store)
        return false;
    std::lock_guard<std::mutex> lock(g_loginLock);
    UserAccounts accounts(store.data());
    const QByteArray current = accounts.activeUser();
    if (!current.isEmpty() && current != m_username.toLatin1()) {
        qCDebug(lcCore) << "Core::userLogin()"
                        << "another user is logged in";
        return false;
    }
    if (!accounts.checkPassword(m_username, m_password))
        return false;
    if (!rememberSessionSecret(store.data()))
        return false;
    const bool stored = store->set(UserAccounts::activeKey(), m_username.toLatin1()) == 1;
    emit m_context->userActiveChanged();
    return stored;
}

// The typed password is at hand only now: derive the secret of the user's session stores
// and keep it for this user. Without it no session could open, so the login fails.
bool LoginTask::rememberSessionSecret(StorageInterface* store)
{
    const QByteArray salt = SessionSecret::saltOf(store, m_username);
    const QByteArray secret = SessionSecret::derive(m_password.toLatin1(), salt);
    if (secret.isEmpty()) {
        qCWarning(lcCore) << "Core::userLogin()"
                          << "no session secret could be derived";
        return false;
    }
    m_context->rememberUserSecret(m_username, secret);
    return true;
}

void LoginTask::applyProxyChoice()
{
    emit m_accounts->checkingProxy();
    const QJsonDocument document = QJsonDocument::fromJson(m_context->proxyJson().toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject choice = document.object();
    const QString type = choice.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("auto")) {
        const int found = m_proxy->applySystemProxy();
        if (found < 0) {
            emit m_accounts->checkingProxyDone(QNetworkProxy::NoProxy);
            m_proxy->applyNoProxy();
        } else {
            emit m_accounts->checkingProxyDone(found);
        }
    } else if (type == QLatin1String("manual")) {
        m_proxy->setManualProxy(choice.toVariantMap());
    } else {
        m_proxy->setNoProxy();
    }
}
