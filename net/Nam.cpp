/*
 * Every request the client sends passes through createRequest here. Each one is stamped with the
 * fixed User-Agent and a signature header of time, random nonce and HMAC. For HTTPS requests whose
 * sender follows redirects itself, noteInsecureRedirect records any redirect target that drops to
 * a non-HTTPS scheme. When such a target is then requested, takeInsecureTarget finds it and
 * createRequest answers with a RefusedReply instead of going to the network. The set of recorded
 * targets is shared across threads under m_lock. TLS errors are only logged and never ignored.
 */
#include "Nam.h"

#include "LogRedaction.h"
#include "RefusedReply.h"
#include "Settings.h"
#include "Utils.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>

// The logging category for network warnings in this file.
Q_LOGGING_CATEGORY(lcNet, "quelto.net")

Nam::Nam(QObject* parent)
    : QNetworkAccessManager(parent)
{
    // Connected to this manager's own sslErrors signal, so each certificate problem of any reply
    // is logged before that reply fails.
    connect(this, &QNetworkAccessManager::sslErrors, this, &Nam::onSslErrors);
}

const QByteArray& Nam::userAgent()
{
    // Built once on first call and returned by reference for every request.
    static const QByteArray text
        = QByteArrayLiteral("Quelto/5.1.5 (18 november 2021) RZ40/1.1 (18 november 2021) Qt/5.14.0 TPRARI-ZEPA/4.4");
    return text;
}

QString Nam::methodName(Operation op)
{
    switch (op) {
    case HeadOperation:
        return QStringLiteral("HEAD");
    case GetOperation:
        return QStringLiteral("GET");
    case PutOperation:
        return QStringLiteral("PUT");
    case PostOperation:
        return QStringLiteral("POST");
    case DeleteOperation:
        return QStringLiteral("DELETE");
    default:
        return QStringLiteral("?");
    }
}

QByteArray Nam::signature(Operation op, const QUrl& url, qint64 timeMs, const QString& nonce, const QString& signingKey)
{
    const QString time = QString::number(timeMs);
    // With key K, time 1000 and nonce "ab", the HMAC key is "{K}-{1000}-{ab}". The signed message
    // is the verb and the full address, such as "GET" followed by the URL.
    const QString key = QStringLiteral("{%1}-{%2}-{%3}").arg(signingKey, time, nonce);
    const QString message = methodName(op) + url.toString();
    const QString mac = Utils::hmacSha1Base64(message, key);
    // The result, such as "1000|ab|<base64 mac>", carries the time and nonce in clear so that the
    // same key can be rebuilt to check the mac.
    return QString(time + QLatin1Char('|') + nonce + QLatin1Char('|') + mac).toLatin1();
}

bool Nam::isDowngrade(const QUrl& from, const QUrl& to)
{
    // Only a move away from HTTPS counts, compared without regard to case; a move from HTTP to
    // HTTP is not a downgrade.
    return from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

QUrl Nam::redirectTarget(const QNetworkReply* reply)
{
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // A relative Location such as "/next" is resolved against the request's own address.
    return target.isEmpty() ? QUrl() : reply->request().url().resolved(target);
}

QNetworkReply* Nam::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    // Removing the target consumes it, so only the first request for a recorded address is refused
    // this way.
    if (takeInsecureTarget(request.url())) {
        qCWarning(lcNet) << "Nam: redirect from https to plain http not followed:" << LogRedaction::url(request.url());
        return new RefusedReply(op, request, QNetworkReply::InsecureRedirectError,
            QStringLiteral("Redirect from https to plain http refused"), this);
    }
    QNetworkRequest stamped(request);
    stamped.setRawHeader("User-Agent", userAgent());
    // A fresh nonce and the current time make each signature header differ, even for the same
    // address.
    const QString nonce = Utils::randomString();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    stamped.setRawHeader("Quelto-Signature", signature(op, request.url(), now, nonce, Settings::signingKey()));
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, stamped, outgoingData);
    // Qt's own redirect policies never go from https to http; a redirect its sender follows
    // with a new request is caught here.
    if (request.url().scheme() == QLatin1String("https"))
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { noteInsecureRedirect(reply); });
    return reply;
}

void Nam::noteInsecureRedirect(QNetworkReply* reply)
{
    // Fires on each metadata change, so anything other than a 3xx with a target returns at once.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status < 300 || status > 399 || target.isEmpty())
        return;
    // Redirects Qt follows itself are its business: its policies never go from https to http.
    const QVariant policy = reply->request().attribute(QNetworkRequest::RedirectPolicyAttribute);
    // The request's own attribute overrides the manager's default policy; without one the
    // manager's policy decides who follows the redirect.
    const int followedBy = policy.isValid() ? policy.toInt() : redirectPolicy();
    if (followedBy != QNetworkRequest::ManualRedirectPolicy)
        return;
    const QUrl resolved = reply->url().resolved(target);
    if (!isDowngrade(reply->url(), resolved))
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_insecureTargets.insert(resolved);
}

bool Nam::takeInsecureTarget(const QUrl& url)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // QSet::remove returns whether the address was present, so lookup and removal happen in one
    // locked step.
    return m_insecureTargets.remove(url);
}

void Nam::onSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    // The errors stay in force: the reply ends with its network error and whoever sent
    // the request reports the failure. Nothing here ever ignores them.
    Q_UNUSED(reply)
    for (const QSslError& error : errors)
        qCWarning(lcNet) << "Nam::onSslErrors()" << error.errorString();
}
