/*
 * Validates a bidder's upload request, maps its envelope names to package files under the
 * workspace, builds one upload task per package, and judges the service's reply to each finished
 * upload. Calls follow that order. refusal checks the request first. checkPackages fills the list
 * of file paths that tasks pairs by index with the packages and their hashes. accepted reads the
 * map each finished transfer reports.
 */
#include "UploadRequest.h"

#include "FileHelpers.h"
#include "PackageFiles.h"
#include "SessionContext.h"
#include "Utils.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

const QString kName = QStringLiteral("name");
const QString kFields = QStringLiteral("fields");
const QString kEnvelope = QStringLiteral("envelope");

// The request's address with its query replaced by the access token alone.
QUrl uploadUrl(const QVariantMap& ctx)
{
    // Tolerant mode accepts loosely formed addresses; any query the address had is discarded when
    // setQuery replaces it below.
    QUrl url(text(ctx, "url"), QUrl::TolerantMode);
    QUrlQuery query;
    // The token is percent-encoded first, so characters such as '&' or '=' in it cannot split into
    // further query items.
    query.addQueryItem(
        QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(text(ctx, "accessToken"))));
    url.setQuery(query);
    return url;
}

} // namespace

QString UploadRequest::refusal(const SessionContext& context, const QVariantMap& ctx)
{
    // The session check runs first, so a request from the wrong or an unloaded session is refused
    // before its fields are read.
    const QString wrongSession = context.sessionRefusal(ctx, QString(), QStringLiteral("session is not loaded"));
    if (!wrongSession.isEmpty())
        return wrongSession;
    if (text(ctx, kOwner).isEmpty() || text(ctx, kObjId).isEmpty())
        return CoreText::tr("owner and objId are required");
    if (!QUrl(text(ctx, "url"), QUrl::TolerantMode).isValid())
        return CoreText::tr("Url is invalid");
    if (text(ctx, "accessToken").isEmpty())
        return CoreText::tr("AccessToken is invalid");
    return QString();
}

QString UploadRequest::checkPackages(const QVariantMap& ctx, const QString& workspace, QStringList* paths)
{
    // The names become the package's file name inside the workspace.
    if (!SessionContext::hasSafeNames(ctx, { kOwner, kObjId }))
        return PackageFiles::invalidNameText();
    const QString folder = workspace + QStringLiteral("/data/packages/");
    // Packages are checked in order and the first failure returns at once; paths appended for
    // earlier packages stay in *paths. A request without packages passes with no paths.
    for (const QVariant& item : ctx.value(QStringLiteral("packages")).toList()) {
        const QVariantMap package = item.toMap();
        const QString envelope = text(package, kEnvelope);
        if (!Utils::isSafePathComponent(envelope))
            return PackageFiles::invalidNameText();
        // The owner, tender id and envelope name together make the file name, with the ".rhs"
        // extension, inside "data/packages/".
        const QString path = folder
            + FileHelpers::packageFileName(
                { { kObjId, ctx.value(kObjId) }, { kOwner, ctx.value(kOwner) }, { kName, envelope } },
                QStringLiteral(".rhs"));
        if (!QFileInfo(path).isFile())
            return CoreText::tr("File doesn't exist");
        // The first bytes of the file must match the package magic, so a file that merely has the
        // right name is refused.
        if (!Utils::checkFileMagic(path, QLatin1String(PackageFiles::kLegacyMagicHex)))
            return CoreText::tr("File is not rhs");
        for (const QVariant& field : package.value(kFields).toList()) {
            if (text(field.toMap(), "key").isEmpty())
                return CoreText::tr("Form field key is invalid");
        }
        paths->append(path);
    }
    return QString();
}

QList<QVariantMap> UploadRequest::tasks(const QVariantMap& ctx, const QString& uuid, const QStringList& paths,
    const QStringList& hashes, QList<QVariantMap>* stored)
{
    const QVariantList packages = ctx.value(QStringLiteral("packages")).toList();
    const QUrl url = uploadUrl(ctx);
    const QString mac = FileHelpers::macAddress();
    QList<QVariantMap> tasks;
    // The loop stops at the shortest of the three lists. Index i ties a package to the path and
    // hash checkPackages and the caller produced for it, and is kept as "statusIndex".
    for (int i = 0; i < packages.size() && i < paths.size() && i < hashes.size(); ++i) {
        const QVariantMap package = packages.at(i).toMap();
        QVariantMap task { { kObjId, ctx.value(kObjId) }, { kOwner, ctx.value(kOwner) },
            { kName, package.value(kEnvelope) }, { kFields, package.value(kFields) },
            { QStringLiteral("macAddress"), mac }, { QStringLiteral("hash"), hashes.at(i) },
            { QStringLiteral("document"), paths.at(i) }, { kUuid, uuid }, { QStringLiteral("statusIndex"), i } };
        // QVariantMap is a value type, so the stored copy keeps none of the keys added to task
        // after this line.
        stored->append(task);
        Utils::copyAdditionalKeys(ctx, task);
        task.insert(QStringLiteral("isMultipart"), ctx.value(QStringLiteral("isMultipart")).toBool());
        task.insert(QStringLiteral("url"), url);
        tasks.append(task);
    }
    return tasks;
}

bool UploadRequest::accepted(const QVariantMap& finished, QString* errorMessage)
{
    const bool transferred = finished.value(kSuccess).toBool();
    // An empty reply becomes "{}", an object without "status", so it is judged like any other
    // non-ok answer rather than as unreadable.
    QByteArray reply = text(finished, "reply").toUtf8();
    if (reply.isEmpty())
        reply = "{}";
    const QJsonDocument answer = QJsonDocument::fromJson(reply);
    if (answer.isObject()) {
        const QJsonObject object = answer.object();
        // Both conditions are needed: a successful transfer whose answer lacks "status" "ok" is
        // still a refusal.
        if (transferred && object.value(QStringLiteral("status")).toString() == QLatin1String("ok"))
            return true;
        // The service's reason wins; without one the transfer's own error stays.
        const QString message = object.value(QStringLiteral("message")).toString();
        if (!message.isEmpty())
            *errorMessage = message;
    } else if (transferred) {
        // An answer that is no JSON object (a proxy's page, an error page) accepts nothing.
        *errorMessage = CoreText::tr("The service's answer could not be read");
    }
    // A message already in *errorMessage, such as the transfer's own error, is kept; the generic
    // text only fills an empty one.
    if (errorMessage->isEmpty())
        *errorMessage = CoreText::tr("The service did not accept the package");
    return false;
}
