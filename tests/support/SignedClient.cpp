/*
 * Sends GET and multipart POST requests to a loopback port through one httplib client. Each
 * request gets a Quelto-Signature header built by signature, according to the current Signing
 * mode. toAnswer turns each reply into an Answer with lower-case header names, so lookups do not
 * depend on case.
 */
#include "SignedClient.h"

#include "RequestSignature.h"
#include "Settings.h"

#include <httplib.h>

#include <QDateTime>
#include <QUrl>

namespace {

SignedClient::Answer toAnswer(const httplib::Result& result)
{
    SignedClient::Answer answer;
    // A failed connection or a timeout gives no result, so status stays 0 and body and headers
    // stay empty.
    if (!result)
        return answer;
    answer.status = result->status;
    answer.body = QByteArray::fromStdString(result->body);
    for (const auto& header : result->headers)
        answer.headers.insert(
            QByteArray::fromStdString(header.first).toLower(), QByteArray::fromStdString(header.second));
    return answer;
}

} // namespace

SignedClient::SignedClient(int port)
    : m_port(port)
    , m_client(std::make_unique<httplib::Client>("127.0.0.1", port))
{
    m_client->set_read_timeout(30, 0);
}

SignedClient::~SignedClient() = default;

QByteArray SignedClient::signature(const QString& method, const QString& pathAndQuery) const
{
    // An empty header tells get and postForm to send no signature header.
    if (m_signing == Signing::Unsigned)
        return QByteArray();
    // OtherPath always signs "/api/me", so the signature does not match the URL actually
    // requested.
    const QString signedPath = m_signing == Signing::OtherPath ? QStringLiteral("/api/me") : pathAndQuery;
    const QUrl url = QUrl::fromEncoded(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(signedPath).toUtf8());
    // OtherKey signs with a fixed key instead of the configured one.
    const QString key = m_signing == Signing::OtherKey ? QStringLiteral("quelto-00000000-0000-0000-0000-000000000000")
                                                       : Settings::signingKey();
    QByteArray header
        = RequestSignature::sign(method, url, key, QDateTime::currentMSecsSinceEpoch(), QStringLiteral("abcdefghijkl"));
    if (m_signing == Signing::Altered)
        header[header.size() - 3] = header.at(header.size() - 3) == 'A' ? 'B' : 'A';
    return header;
}

SignedClient::Answer SignedClient::get(const QString& pathAndQuery, const QMap<QByteArray, QByteArray>& headers)
{
    httplib::Headers sent;
    const QByteArray header = signature(QStringLiteral("GET"), pathAndQuery);
    if (!header.isEmpty())
        sent.emplace("Quelto-Signature", header.toStdString());
    // Caller headers are added after the signature into a multimap. A caller's own
    // Quelto-Signature is sent alongside the computed one rather than replacing it.
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        sent.emplace(it.key().toStdString(), it.value().toStdString());
    return toAnswer(m_client->Get(pathAndQuery.toStdString(), sent));
}

SignedClient::Answer SignedClient::postForm(const QString& pathAndQuery, const QList<Part>& parts)
{
    httplib::Headers sent;
    const QByteArray header = signature(QStringLiteral("POST"), pathAndQuery);
    if (!header.isEmpty())
        sent.emplace("Quelto-Signature", header.toStdString());
    httplib::MultipartFormDataItems items;
    for (const Part& part : parts) {
        // A part with a file name is sent as application/octet-stream. A part without one is a
        // plain field with no content type.
        items.push_back({ part.name.toStdString(), part.body.toStdString(), part.fileName.toStdString(),
            part.fileName.isEmpty() ? std::string() : std::string("application/octet-stream") });
    }
    return toAnswer(m_client->Post(pathAndQuery.toStdString(), sent, items));
}
