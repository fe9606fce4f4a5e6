#include "Nam.h"

#include "Settings.h"
#include "Utils.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_LOGGING_CATEGORY(lcNet, "quelto.net")

Nam::Nam(QObject* parent)
    : QNetworkAccessManager(parent)
{
    connect(this, &QNetworkAccessManager::sslErrors, this, &Nam::onSslErrors);
}

const QByteArray& Nam::userAgent()
{
    static const QByteArray text = QByteArrayLiteral(
        "Quelto/5.1.5 (18 november 2021) RZ40/1.1 (18 november 2021) Qt/5.14.0 TPRARI-ZEPA/4.4");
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

QByteArray Nam::signature(Operation op, const QUrl& url, qint64 timeMs, const QString& nonce,
                          const QString& signingKey)
{
    const QString time = QString::number(timeMs);
    const QString key = QStringLiteral("{%1}-{%2}-{%3}").arg(signingKey, time, nonce);
    const QString message = methodName(op) + url.toString();
    const QString mac = Utils::hmacSha1Base64(message, key);
    return QString(time + QLatin1Char('|') + nonce + QLatin1Char('|') + mac).toLatin1();
}

QNetworkReply* Nam::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    QNetworkRequest stamped(request);
    stamped.setRawHeader("User-Agent", userAgent());
    const QString nonce = Utils::randomString();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    stamped.setRawHeader("Quelto-Signature", signature(op, request.url(), now, nonce, Settings::signingKey()));
    return QNetworkAccessManager::createRequest(op, stamped, outgoingData);
}

void Nam::onSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    // The errors stay in force: the reply ends with its network error and whoever sent
    // the request reports the failure. Nothing here ever ignores them.
    Q_UNUSED(reply)
    for (const QSslError& error : errors)
        qCWarning(lcNet) << "Nam::onSslErrors()" << error.errorString();
}
