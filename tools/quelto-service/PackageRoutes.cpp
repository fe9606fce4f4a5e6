/*
 * Receives bidders' packages and serves them to the committee. receive streams an upload to a
 * hidden temporary file in the tender's folder and checks it against the MD5 sent with it. Then,
 * under one mutex, it picks the kept name, moves the file there and records it in the store. list
 * and download reach files only through those recorded names.
 */
#include "PackageRoutes.h"

#include "Access.h"
#include "FileRangeAnswer.h"
#include "ServiceLog.h"
#include "UploadReading.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QUrl>
#include <QUuid>

#include <mutex>

namespace {

// Serialises picking a name, replacing the file and recording it, so two uploads of the same name
// cannot interleave between the store lookup and the rename.
std::mutex g_placing;

QJsonObject fieldsOf(const UploadReading::Result& read)
{
    QJsonObject fields;
    for (auto it = read.fields.constBegin(); it != read.fields.constEnd(); ++it) {
        // The "hash" field is left out, since its checked value is kept as the package's md5;
        // every other form field is stored as text.
        if (it.key() != QLatin1String("hash"))
            fields.insert(it.key(), QString::fromUtf8(it.value()));
    }
    return fields;
}

// The name the package is kept under: the client's name made safe, prefixed with the bidder
// when another bidder's package already has that name. A bidder's new package of the same
// name replaces the earlier one.
QString placeName(ServiceContext& context, const QString& tenderId, const QString& bidder, const QString& safe)
{
    const std::optional<ServiceStore::Package> existing = context.store.package(tenderId, safe);
    if (!existing || existing->bidder == bidder)
        return safe;
    // Example: bidder b1 sends offer.zip while b2 already owns offer.zip, so b1's package is kept
    // as b1-offer.zip.
    return DataFolder::safeName(bidder + QLatin1Char('-') + safe);
}

void refuseRead(httplib::Response& res, const UploadReading::Result& read)
{
    // The reasons are tested in this order, so a storage failure wins over a missing file part,
    // and a cut-off upload wins over a checksum mismatch.
    if (read.writeFailed)
        JsonAnswer::error(res, 500, QStringLiteral("The service could not store the package."));
    else if (!read.fileSeen)
        JsonAnswer::error(res, 400, QStringLiteral("The upload holds no part \"file\"."));
    else if (!read.complete)
        JsonAnswer::error(res, 400, QStringLiteral("The upload was broken off."));
    else
        JsonAnswer::error(res, 400,
            QStringLiteral("The package arrived damaged: its MD5 checksum differs from the \"hash\" sent with it."));
}

void receive(
    ServiceContext& context, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
{
    const std::optional<ServiceStore::User> user = Access::user(context, req, res);
    if (!user)
        return;
    const std::optional<ServiceStore::Tender> tender
        = Access::bidderTender(context, *user, res, QString::fromStdString(req.matches[1]));
    if (!tender)
        return;
    const QString folder = context.folder.packageFolder(tender->id);
    // safeName never returns a name that starts with a dot, so the hidden .incoming- file cannot
    // clash with a kept package.
    const QString incoming
        = folder + QStringLiteral("/.incoming-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString safe;
    // Given the upload's file name, this keeps its safe form for later and refuses the file when
    // that name is unusable or the folder cannot be made.
    const auto destination = [&](const QString& fileName, QString* path) {
        safe = DataFolder::safeName(fileName);
        if (safe.isEmpty() || !QDir().mkpath(folder))
            return false;
        *path = incoming;
        return true;
    };
    const UploadReading::Result read = UploadReading::read(req, reader, destination);
    // A file part whose name leaves nothing after safeName gets its own message instead of one
    // from refuseRead.
    if (read.fileSeen && safe.isEmpty()) {
        JsonAnswer::error(res, 400, QStringLiteral("The package has no usable file name."));
        return;
    }
    if (!read.complete || read.writeFailed || !read.fileSeen || !UploadReading::hashMatches(read)) {
        QFile::remove(incoming);
        refuseRead(res, read);
        return;
    }
    // The received MD5 is kept in lower case; the name is filled in under the lock below.
    ServiceStore::Package package { tender->id, user->id, user->name, QString(), read.size, read.receivedMd5.toLower(),
        QDateTime::currentDateTimeUtc(), fieldsOf(read) };
    {
        std::lock_guard<std::mutex> guard(g_placing);
        package.name = placeName(context, tender->id, user->id, safe);
        const QString target = context.folder.packagePath(tender->id, package.name);
        // QFile::rename does not overwrite, so an earlier package with the same kept name is
        // removed first; this is how a bidder's resend replaces the old file.
        QFile::remove(target);
        // On any failure the temporary file is removed; an empty name means the prefixed name from
        // placeName was unusable.
        if (package.name.isEmpty() || !QFile::rename(incoming, target) || !context.store.recordPackage(package)) {
            QFile::remove(incoming);
            qCWarning(lcService).noquote() << "a package of tender" << tender->id << "could not be kept";
            JsonAnswer::error(res, 500, QStringLiteral("The service could not store the package."));
            return;
        }
    }
    context.store.addEvent(user->id,
        { package.receivedAt, tender->id, QStringLiteral("package-received"),
            QStringLiteral("%1 (%2 bytes, MD5 %3)").arg(package.name).arg(package.size).arg(package.md5) });
    JsonAnswer::ok(res, { { QStringLiteral("name"), package.name }, { QStringLiteral("md5"), package.md5 } });
}

void list(ServiceContext& context, const httplib::Request& req, httplib::Response& res)
{
    const std::optional<ServiceStore::Tender> tender
        = Access::committeeTender(context, req, res, QString::fromStdString(req.matches[1]));
    if (!tender)
        return;
    // The URL points at the download route below, with the tender id and the package name
    // percent-encoded as path segments.
    const QString base = context.baseUrl(req) + QStringLiteral("/files/tenders/")
        + QString::fromLatin1(QUrl::toPercentEncoding(tender->id)) + QStringLiteral("/packages/");
    QJsonArray packages;
    for (const ServiceStore::Package& package : context.store.packages(tender->id)) {
        packages.append(QJsonObject { { QStringLiteral("bidder"), package.bidder },
            { QStringLiteral("bidderName"), package.bidderName }, { QStringLiteral("name"), package.name },
            { QStringLiteral("size"), double(package.size) }, { QStringLiteral("md5"), package.md5 },
            { QStringLiteral("receivedAt"), package.receivedAt.toUTC().toString(Qt::ISODate) },
            { QStringLiteral("fields"), package.fields },
            { QStringLiteral("url"), QString(base + QString::fromLatin1(QUrl::toPercentEncoding(package.name))) } });
    }
    JsonAnswer::ok(res, { { QStringLiteral("packages"), packages } });
}

void download(ServiceContext& context, const httplib::Request& req, httplib::Response& res)
{
    const std::optional<ServiceStore::Tender> tender
        = Access::committeeTender(context, req, res, QString::fromStdString(req.matches[1]));
    if (!tender)
        return;
    // Only names the service recorded lead to a file; anything else in the path finds none.
    const std::optional<ServiceStore::Package> package
        = context.store.package(tender->id, QString::fromStdString(req.matches[2]));
    if (!package) {
        JsonAnswer::error(res, 404, QStringLiteral("Tender %1 has no such package.").arg(tender->id));
        return;
    }
    // The path is rebuilt from the recorded name, not from the request's segment.
    answerFile(req, res, context.folder.packagePath(tender->id, package->name));
}

} // namespace

namespace PackageRoutes {

void install(httplib::Server& server, ServiceContext& context)
{
    server.Post("/api/tenders/([^/]+)/packages",
        [&context](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            receive(context, req, res, reader);
        });
    server.Get("/api/tenders/([^/]+)/packages",
        [&context](const httplib::Request& req, httplib::Response& res) { list(context, req, res); });
    // Both ids in the file route are single path segments, because [^/]+ stops at a slash.
    server.Get("/files/tenders/([^/]+)/packages/([^/]+)",
        [&context](const httplib::Request& req, httplib::Response& res) { download(context, req, res); });
}

} // namespace PackageRoutes
