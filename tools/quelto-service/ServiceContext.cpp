/*
 * Holds the helpers every route shares. userOf hashes the request's "access_token" parameter with
 * SHA-256 and looks the hash up in the store. baseUrl rebuilds the address the client used,
 * newToken and tokenHash make and hash tokens, and JsonAnswer writes compact JSON bodies.
 */
#include "ServiceContext.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

std::optional<ServiceStore::User> ServiceContext::userOf(const httplib::Request& request) const
{
    if (!request.has_param("access_token"))
        return std::nullopt;
    const QString token = QString::fromStdString(request.get_param_value("access_token"));
    if (token.isEmpty())
        return std::nullopt;
    return store.userByTokenHash(tokenHash(token));
}

QString ServiceContext::baseUrl(const httplib::Request& request) const
{
    // The Host the client signed is the address it reaches the service by; anything that is
    // not a plain host and port falls back to the address the service listens on.
    static const QRegularExpression authority(
        QStringLiteral("^[A-Za-z0-9.\\-]+(:\\d{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:\\d{1,5})?$"));
    const QString host = QString::fromStdString(request.get_header_value("Host"));
    if (authority.match(host).hasMatch())
        return QStringLiteral("http://") + host;
    return QStringLiteral("http://%1:%2").arg(options.bindAddress).arg(port);
}

QByteArray ServiceContext::tokenHash(const QString& token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QString ServiceContext::newToken()
{
    // Eight 32-bit words make 32 random bytes, written out as 64 hex characters.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

namespace JsonAnswer {

void ok(httplib::Response& response, QJsonObject object)
{
    // "status" is inserted last, so it overwrites any "status" key the caller put in the object.
    object.insert(QStringLiteral("status"), QStringLiteral("ok"));
    response.status = 200;
    response.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

void error(httplib::Response& response, int status, const QString& message)
{
    const QJsonObject object { { QStringLiteral("status"), QStringLiteral("error") },
        { QStringLiteral("message"), message } };
    response.status = status;
    response.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

} // namespace JsonAnswer
