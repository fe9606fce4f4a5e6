#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class SessionContext;

// The rules of a bidder's upload request: what it must hold, which package files it names,
// the task the upload plugin is handed per package, and when the service took a package.
namespace UploadRequest {

// "" when the request may go on, else the text to refuse it with (session, owner and tender,
// address, token).
QString refusal(const SessionContext& context, const QVariantMap& ctx);

// Checks every package of the request (name, file, package magic, form fields) into *paths;
// "" when all of them can go, else the text to refuse the whole request with.
QString checkPackages(const QVariantMap& ctx, const QString& workspace, QStringList* paths);

// The task of each package, in the order of "packages". *stored receives what the task table
// keeps of each: the task without the page's extra keys, "isMultipart" and "url".
QList<QVariantMap> tasks(const QVariantMap& ctx, const QString& uuid, const QStringList& paths,
    const QStringList& hashes, QList<QVariantMap>* stored);

// Whether the service accepted the package of a finished upload: the transfer went through and
// its answer is a JSON object whose "status" is "ok". Otherwise *errorMessage says why.
bool accepted(const QVariantMap& finished, QString* errorMessage);

} // namespace UploadRequest
