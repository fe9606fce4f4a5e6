/*
 * Builds and checks the Quelto-Signature header value: an HMAC-SHA-1 over the method and full URL,
 * keyed by the signing key joined with the header's time and nonce. sign and check share mac, so
 * both produce the same Base64 text, and signedUrl rebuilds on the receiving side the URL the
 * client signed.
 */
#include "RequestSignature.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringList>

namespace {

QString signedMethodName(const QString& method)
{
    static const QStringList standard = { QStringLiteral("HEAD"), QStringLiteral("GET"), QStringLiteral("PUT"),
        QStringLiteral("POST"), QStringLiteral("DELETE") };
    // Any other method signs as "?", so PATCH and OPTIONS give the same MAC for the same URL.
    return standard.contains(method) ? method : QStringLiteral("?");
}

QByteArray mac(
    const QString& method, const QUrl& url, const QString& signingKey, const QString& time, const QString& nonce)
{
    // With key K, time 42 and nonce N, the key text is "{K}-{42}-{N}".
    const QByteArray key = QStringLiteral("{%1}-{%2}-{%3}").arg(signingKey, time, nonce).toLatin1();
    const QByteArray message = (signedMethodName(method) + url.toString()).toUtf8();
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1).toBase64();
}

} // namespace

bool RequestSignature::check(
    const QString& method, const QUrl& url, const QByteArray& header, const QString& signingKey, QString* problem)
{
    const QList<QByteArray> parts = header.split('|');
    if (parts.size() != 3) {
        *problem = QStringLiteral("missing or malformed Quelto-Signature");
        return false;
    }
    const QString time = QString::fromLatin1(parts.at(0));
    const QString nonce = QString::fromLatin1(parts.at(1));
    if (nonce.size() != 12) {
        *problem = QStringLiteral("nonce is not 12 characters");
        return false;
    }
    // The Base64 texts are compared, so the header's third field must match exactly, padding
    // included.
    if (mac(method, url, signingKey, time, nonce) != parts.at(2)) {
        *problem = QStringLiteral("signature does not match %1 %2").arg(method, url.path());
        return false;
    }
    return true;
}

QUrl RequestSignature::signedUrl(const httplib::Request& request, bool https)
{
    const QByteArray host = QByteArray::fromStdString(request.get_header_value("Host"));
    return QUrl::fromEncoded(
        (https ? QByteArray("https://") : QByteArray("http://")) + host + QByteArray::fromStdString(request.target));
}

QByteArray RequestSignature::sign(
    const QString& method, const QUrl& url, const QString& signingKey, qint64 milliseconds, const QString& nonce)
{
    const QString time = QString::number(milliseconds);
    return (time + QLatin1Char('|') + nonce + QLatin1Char('|')).toLatin1() + mac(method, url, signingKey, time, nonce);
}
