// Proxy settings: the user's choice is applied process-wide (every network manager
// uses the application proxy) and to the page, and kept per user in proxyJson.
#include "Core.h"

#include "CoreLogging.h"
#include "JsonText.h"
#include "SystemProxyCheckTask.h"

#include <QNetworkProxyFactory>
#include <QThreadPool>
#include <QTimer>

// The text stored as proxyJson when the user chooses the automatic proxy.
const QString& Core::autoProxyJson()
{
    static const QString text = QStringLiteral("{\"type\" : \"auto\"}");
    return text;
}

const QString& Core::noProxyJson()
{
    static const QString text = QStringLiteral("{\"type\" : \"noproxy\"}");
    return text;
}

void Core::applyProxy(const QNetworkProxy& proxy)
{
    QNetworkProxy::setApplicationProxy(proxy);
    emit pageNeedProxy(proxy);
}

// Asks the system for the proxy of an empty query and applies only the first answer. The result is
// its QNetworkProxy::ProxyType, for example 2 for NoProxy, or -1 when the system gives no answer
// and nothing is applied.
int Core::applySystemProxy()
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery());
    if (proxies.isEmpty())
        return -1;
    applyProxy(proxies.first());
    return proxies.first().type();
}

void Core::applyNoProxy()
{
    applyProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

// Changes only the page's proxy; the application proxy stays as it is.
void Core::setPageProxy(QNetworkProxy proxy)
{
    emit pageNeedProxy(proxy);
}

void Core::notifyCheckingProxy()
{
    emit checkingProxy();
}

void Core::notifyCheckingProxyDone(int type)
{
    emit checkingProxyDone(type);
}

void Core::setAutoProxy()
{
    setProxyJson(autoProxyJson());
    qCDebug(lcCore) << "Core::setAutoProxy()" << proxyJson();
    // The choice is stored first; after 100 ms the system check runs on the thread pool, and its
    // result comes back through systemProxyChecked.
    QTimer::singleShot(100, this, &Core::onCheckAndSetProxy);
}

void Core::onCheckAndSetProxy()
{
    auto* task = new SystemProxyCheckTask(this);
    connect(task, &SystemProxyCheckTask::checked, this, &Core::systemProxyChecked);
    QThreadPool::globalInstance()->start(task);
}

bool Core::setManualProxy(QVariantMap ctx)
{
    // The port is cut to 16 bits, so 70000 becomes 4464, and a missing port gives 0.
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, ctx.value(QStringLiteral("host")).toString(),
                        static_cast<quint16>(ctx.value(QStringLiteral("port")).toUInt()));
    const QString user = ctx.value(QStringLiteral("user")).toString();
    if (!user.isEmpty()) {
        const QString password = ctx.value(QStringLiteral("password")).toString();
        // A user without a password is refused before anything is applied or stored.
        if (password.isEmpty())
            return false;
        proxy.setUser(user);
        proxy.setPassword(password);
    }
    // The proxy is applied before it is stored, so it stays active even when the method returns
    // false.
    applyProxy(proxy);
    // The stored JSON is the whole ctx plus the type, so the user and password are kept with it.
    ctx[QStringLiteral("type")] = QStringLiteral("manual");
    const QString json = QString::fromUtf8(JsonText::singleLine(ctx));
    setProxyJson(json);
    // The choice is only made when the store kept it for the next login.
    return proxyJson() == json;
}

bool Core::setNoProxy()
{
    applyNoProxy();
    setProxyJson(noProxyJson());
    // With no store set, proxyJson reads empty and the result is false, though no proxy is already
    // applied.
    return proxyJson() == noProxyJson();
}
