/*
 * Registers three GET handlers that answer from the shared ServiceContext: the tenders a signed-in
 * user sees, one tender's private key for its committee, and the upload addresses for the same
 * tenders. Each handler first asks Access to admit the request; on refusal it returns at once and
 * leaves whatever answer Access wrote. Upload URLs are built from the request's own base URL, so
 * they point back at this service.
 */
#include "TenderRoutes.h"

#include "Access.h"
#include "ServiceLog.h"

#include <httplib.h>

#include <QFile>
#include <QJsonArray>
#include <QUrl>

namespace {

// Returns the key file's text with surrounding whitespace trimmed, or an empty string when the
// file cannot be opened; callers treat empty as missing.
QString keyText(const ServiceContext& context, const QString& tenderId, const QString& kind)
{
    QFile file(context.folder.keyPath(tenderId, kind));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll()).trimmed();
}

// Percent-encoding keeps an id that contains '/' or other reserved characters inside one path
// segment.
QString packagesUrl(const ServiceContext& context, const httplib::Request& req, const QString& tenderId)
{
    return context.baseUrl(req) + QStringLiteral("/api/tenders/")
        + QString::fromLatin1(QUrl::toPercentEncoding(tenderId)) + QStringLiteral("/packages");
}

void listTenders(ServiceContext& context, const httplib::Request& req, httplib::Response& res)
{
    const std::optional<ServiceStore::User> user = Access::user(context, req, res);
    if (!user)
        return;
    QJsonArray tenders;
    for (const ServiceStore::Tender& tender : context.store.tendersFor(*user, QDateTime::currentDateTimeUtc())) {
        tenders.append(QJsonObject { { QStringLiteral("id"), tender.id }, { QStringLiteral("number"), tender.number },
            { QStringLiteral("name"), tender.name },
            { QStringLiteral("closesAt"), tender.closesAt.toUTC().toString(Qt::ISODate) },
            { QStringLiteral("publicKey"), keyText(context, tender.id, QStringLiteral("public")) },
            { QStringLiteral("envelopes"), QJsonArray::fromStringList(tender.envelopes) },
            { QStringLiteral("uploadUrl"), packagesUrl(context, req, tender.id) } });
    }
    JsonAnswer::ok(res, { { QStringLiteral("tenders"), tenders } });
}

void privateKey(ServiceContext& context, const httplib::Request& req, httplib::Response& res)
{
    // matches[1] is the id captured by the ([^/]+) group of the route installed below.
    const QString tenderId = QString::fromStdString(req.matches[1]);
    if (!Access::committeeTender(context, req, res, tenderId))
        return;
    const QString key = keyText(context, tenderId, QStringLiteral("private"));
    // An empty key covers both an unreadable file and an empty one; either way the answer is 500,
    // and the log names the tender.
    if (key.isEmpty()) {
        qCWarning(lcService).noquote() << "the private key of tender" << tenderId << "cannot be read";
        JsonAnswer::error(res, 500, QStringLiteral("The private key of tender %1 cannot be read.").arg(tenderId));
        return;
    }
    JsonAnswer::ok(res, { { QStringLiteral("privateKey"), key } });
}

void uploadServers(ServiceContext& context, const httplib::Request& req, httplib::Response& res)
{
    const std::optional<ServiceStore::User> user = Access::user(context, req, res);
    if (!user)
        return;
    QJsonArray servers;
    for (const ServiceStore::Tender& tender : context.store.tendersFor(*user, QDateTime::currentDateTimeUtc())) {
        servers.append(QJsonObject { { QStringLiteral("name"), QStringLiteral("Quelto (this machine)") },
            { QStringLiteral("tender"), tender.id }, { QStringLiteral("url"), packagesUrl(context, req, tender.id) } });
    }
    JsonAnswer::ok(res, { { QStringLiteral("servers"), servers } });
}

} // namespace

namespace TenderRoutes {

void install(httplib::Server& server, ServiceContext& context)
{
    // Each lambda captures the context by reference, so the context must outlive the server's
    // handling of requests.
    server.Get("/api/tenders",
        [&context](const httplib::Request& req, httplib::Response& res) { listTenders(context, req, res); });
    server.Get("/api/tenders/([^/]+)/private-key",
        [&context](const httplib::Request& req, httplib::Response& res) { privateKey(context, req, res); });
    server.Get("/api/upload-servers",
        [&context](const httplib::Request& req, httplib::Response& res) { uploadServers(context, req, res); });
}

} // namespace TenderRoutes
