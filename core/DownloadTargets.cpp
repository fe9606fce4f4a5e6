/*
 * Builds the target paths of downloaded packages and checks that a path stays inside the
 * workspace. packageTarget and singleFolder put paths together from page values. Before that,
 * every name part must pass Utils::isSafePathComponent through allPlain. Both then end with
 * isInside, which checks the cleaned path and then its link-resolved form against the workspace
 * root. Any failed check gives "" rather than some fallback path.
 */
#include "DownloadTargets.h"

#include "FileHelpers.h"
#include "Utils.h"

#include <QDir>
#include <QFileInfo>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

// An empty list passes; a single name that fails the check fails the whole list.
bool allPlain(const QStringList& names)
{
    for (const QString& name : names) {
        if (!Utils::isSafePathComponent(name))
            return false;
    }
    return true;
}

// The folder of the tender's bidders: a prefix may name several folders, each one plain.
QString tenderFolder(const QVariantMap& ctx)
{
    const QString prefix = text(ctx, "prefix");
    // With prefix "a/b" the folder is "a/b"; with no prefix it is "<owner>/<objId>".
    const QStringList names
        = prefix.isEmpty() ? QStringList { text(ctx, kOwner), text(ctx, kObjId) } : prefix.split(QLatin1Char('/'));
    return allPlain(names) ? names.join(QLatin1Char('/')) : QString();
}

// The path itself when it exists (also as a dangling link), else its nearest ancestor that does.
QString existingPart(const QString& path)
{
    QString probe = path;
    // Climbs one folder at a time and stops at "/", so a path with no existing part ends there. A
    // dangling link stops the climb, and its canonical path is empty, so isInside refuses it.
    while (!QFileInfo(probe).exists() && !QFileInfo(probe).isSymLink() && probe != QLatin1String("/"))
        probe = QFileInfo(probe).path();
    return probe;
}

} // namespace

bool DownloadTargets::isInside(const QString& folder, const QString& path)
{
    if (folder.isEmpty() || QDir::isRelativePath(path))
        return false;
    const QString root = QDir::cleanPath(folder);
    const QString cleaned = QDir::cleanPath(path);
    // The added separator keeps a sibling such as "/ws2" from passing for "/ws".
    if (!cleaned.startsWith(root + QLatin1Char('/')))
        return false;
    // A link on the way may lead out of the workspace: compare where the path really goes.
    const QString realRoot = QFileInfo(root).exists() ? QFileInfo(root).canonicalFilePath() : root;
    const QString existing = existingPart(cleaned);
    const QString realExisting = QFileInfo(existing).canonicalFilePath();
    if (realExisting.isEmpty())
        return false;
    // Example: with /ws/link pointing at /etc, "/ws/link/new/file" has the existing part
    // "/ws/link". That resolves to "/etc/new/file", which is refused.
    const QString real = realExisting + cleaned.mid(existing.length());
    return real.startsWith(realRoot + QLatin1Char('/'));
}

QString DownloadTargets::packageTarget(const QString& workspace, const QVariantMap& ctx, const QVariantMap& package)
{
    const QString given = text(package, "filePath");
    // A path the package brings is used as given, only checked against the workspace.
    if (!given.isEmpty())
        return isInside(workspace, given) ? given : QString();
    const QString tender = tenderFolder(ctx);
    const QString bidder = text(package, kOwner);
    const QString fileName = FileHelpers::packageFileName(
        { { kOwner, bidder }, { kObjId, text(ctx, kObjId) }, { QStringLiteral("name"), text(ctx, "envelope") } },
        QStringLiteral(".rhs"));
    // The composed file name is checked as well, since it joins owner, objId and envelope into one
    // name.
    if (tender.isEmpty() || !allPlain({ bidder, fileName, text(ctx, kObjId), text(ctx, "envelope") }))
        return QString();
    const QString target = workspace + QStringLiteral("/data/biddings/") + tender + QLatin1Char('/') + bidder
        + QStringLiteral("/downloads/") + fileName;
    return isInside(workspace, target) ? target : QString();
}

QString DownloadTargets::singleFolder(const QString& workspace, const QVariantMap& ctx)
{
    const QString druvo = text(ctx, "druvo");
    const QString tender = text(ctx, "lelangId") + QLatin1Char('-') + text(ctx, "lelangName");
    // lelangId and lelangName are checked only in their joined form "<lelangId>-<lelangName>".
    if (!allPlain({ druvo, tender, text(ctx, "name") }))
        return QString();
    const QString folder
        = workspace + QStringLiteral("/downloads/") + druvo + QLatin1Char('/') + tender + QStringLiteral("/rhs");
    return isInside(workspace, folder) ? folder : QString();
}
