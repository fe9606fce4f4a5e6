/*
 * Applies the user's proxy choice to the whole process and to the page, and stores it as JSON in
 * the session context. Manual and direct choices are applied at once. The automatic choice is
 * stored first and then resolved by a task on the thread pool 100 ms later; that task's result
 * comes back as systemProxyChecked.
 */
#include "ProxySettings.h"

#include "CoreLogging.h"
#include "JsonText.h"
#include "SessionContext.h"
#include "SystemProxyCheckTask.h"

#include <QNetworkProxyFactory>
#include <QThreadPool>
#include <QTimer>

ProxySettings::ProxySettings(SessionContext* context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
    // Registered so that a QNetworkProxy can be carried by pageNeedProxy across a queued
    // connection.
    qRegisterMetaType<QNetworkProxy>("QNetworkProxy");
}

const QString& ProxySettings::autoProxyJson()
{
    static const QString text = QStringLiteral("{\"type\" : \"auto\"}");
    return text;
}

const QString& ProxySettings::noProxyJson()
{
    static const QString text = QStringLiteral("{\"type\" : \"noproxy\"}");
    return text;
}

void ProxySettings::applyProxy(const QNetworkProxy& proxy)
{
    QNetworkProxy::setApplicationProxy(proxy);
    emit pageNeedProxy(proxy);
}

int ProxySettings::applySystemProxy()
{
    // Only the first entry of the system's list for an empty query is applied. Its type enum is
    // returned as an int.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery());
    if (proxies.isEmpty())
        return -1;
    applyProxy(proxies.first());
    return proxies.first().type();
}

void ProxySettings::applyNoProxy()
{
    applyProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void ProxySettings::setAutoProxy()
{
    m_context->setProxyJson(autoProxyJson());
    qCDebug(lcCore) << "Core::setAutoProxy()" << m_context->proxyJson();
    // Deferred by 100 ms through the event loop, so this call returns at once.
    QTimer::singleShot(100, this, &ProxySettings::checkSystemProxy);
}

void ProxySettings::checkSystemProxy()
{
    auto* task = new SystemProxyCheckTask(this);
    connect(task, &SystemProxyCheckTask::checked, this, &ProxySettings::systemProxyChecked);
    QThreadPool::globalInstance()->start(task);
}

bool ProxySettings::setManualProxy(QVariantMap ctx)
{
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
    // The proxy is applied before it is stored, so it stays in effect for this run even when the
    // store does not keep it and false is returned.
    applyProxy(proxy);
    ctx[QStringLiteral("type")] = QStringLiteral("manual");
    const QString json = QString::fromUtf8(JsonText::singleLine(ctx));
    m_context->setProxyJson(json);
    // The choice is only made when the store kept it for the next login.
    return m_context->proxyJson() == json;
}

bool ProxySettings::setNoProxy()
{
    applyNoProxy();
    m_context->setProxyJson(noProxyJson());
    return m_context->proxyJson() == noProxyJson();
}
