// Clean-up of temporary and derived files. Every name that comes from a page must be one
// plain folder name, so that no deletion reaches outside the workspace.
#include "Core.h"

#include "StorageInterface.h"
#include "Utils.h"

#include <QDir>
#include <QFile>

namespace {

// Looks in the process's current directory, not the workspace, and deletes only plain files whose
// names match the wildcard; subfolders are not searched.
void removeMatching(const QString& pattern)
{
    const QDir here = QDir::current();
    for (const QString& name : here.entryList({pattern}, QDir::Files))
        QFile::remove(here.filePath(name));
}

} // namespace

void Core::removeFileBukaPenawaran(QVariantMap ctx)
{
    // If owner or objId is not one plain folder name, the clean-up stops before any path is built.
    if (!hasSafeNames(ctx, {QStringLiteral("owner"), QStringLiteral("objId")}))
        return;
    const QString folder = userWorkspace() + QStringLiteral("/data/biddings/")
        + ctx.value(QStringLiteral("owner")).toString() + QLatin1Char('/')
        + ctx.value(QStringLiteral("objId")).toString() + QLatin1Char('/');
    // Symbolic links are skipped, so a linked bidder folder cannot lead the removal somewhere
    // else.
    const QStringList bidders =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& bidder : bidders)
        Utils::removeRecursively(folder + bidder + QStringLiteral("/unpacked/harga"));
}

void Core::removeFileRHS()
{
    const QString workspace = userWorkspace();
    Utils::removeRecursively(workspace + QStringLiteral("/data/packages/"));
    Utils::removeRecursively(workspace + QStringLiteral("/data/receipts/"));
}

void Core::removeFileQlt()
{
    const QString workspace = userWorkspace();
    Utils::removeRecursively(workspace + QLatin1Char('/') + QStringLiteral("data/temp/"));
    Utils::removeRecursively(workspace + QStringLiteral("/data/sessions/"));
}

void Core::removeGbgFiles()
{
    removeMatching(QStringLiteral("*.gbg"));
}

void Core::removeVqzLog()
{
    removeMatching(QStringLiteral("*.vqzlog"));
}

void Core::clearData(QString key)
{
    // Without a loaded session nothing is deleted.
    const auto store = session();
    if (!store)
        return;
    // toLatin1 turns characters outside Latin-1 into '?', so such a key names a different record.
    store->del((key + QStringLiteral(":administrasi-dan-teknis")).toLatin1());
    store->del((key + QStringLiteral(":harga")).toLatin1());
}
