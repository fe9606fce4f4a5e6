/*
 * Deletes files and folders the program derives during its work: opened price offers under each
 * bidder, packages and receipts, temporary and session folders, and pack plugin leftovers. It also
 * deletes the two envelope entries of a session store. Methods that build paths from request
 * fields refuse names that are not a single safe component. The static helpers work on the current
 * working directory or the program's folder instead of the workspace.
 */
#include "WorkspaceCleanup.h"

#include "SessionContext.h"
#include "StorageInterface.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

void removeMatching(const QString& pattern)
{
    // The pattern is matched in the process's current directory, not in the workspace, and only
    // plain files are removed.
    const QDir here = QDir::current();
    for (const QString& name : here.entryList({ pattern }, QDir::Files))
        QFile::remove(here.filePath(name));
}

} // namespace

WorkspaceCleanup::WorkspaceCleanup(SessionContext* context)
    : m_context(context)
{
}

void WorkspaceCleanup::removeOpenedPriceOffers(const QVariantMap& ctx)
{
    // Owner and tender id are joined into the path, so an unsafe value stops the whole removal
    // rather than one bidder's.
    if (!SessionContext::hasSafeNames(ctx, { kOwner, kObjId }))
        return;
    const QString folder = m_context->userWorkspace() + QStringLiteral("/data/biddings/") + text(ctx, kOwner)
        + QLatin1Char('/') + text(ctx, kObjId) + QLatin1Char('/');
    const QStringList bidders
        = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& bidder : bidders)
        Utils::removeRecursively(folder + bidder + QStringLiteral("/unpacked/harga"));
}

void WorkspaceCleanup::removePackagesAndReceipts()
{
    const QString workspace = m_context->userWorkspace();
    Utils::removeRecursively(workspace + QStringLiteral("/data/packages/"));
    Utils::removeRecursively(workspace + QStringLiteral("/data/receipts/"));
}

void WorkspaceCleanup::removeTemporaryAndSessions()
{
    const QString workspace = m_context->userWorkspace();
    Utils::removeRecursively(workspace + QStringLiteral("/data/temp/"));
    Utils::removeRecursively(workspace + QStringLiteral("/data/sessions/"));
}

void WorkspaceCleanup::removeMergeFiles()
{
    removeMatching(QStringLiteral("*.gbg"));
}

void WorkspaceCleanup::removeMetadataLogs()
{
    removeMatching(QStringLiteral("*.vqzlog"));
}

void WorkspaceCleanup::removeProgramTemporaries(const QStringList& patterns)
{
    // A build in a "release" folder writes into its parent as well.
    QDir appDir(QCoreApplication::applicationDirPath());
    // QDir is a value, so the list keeps the program folder itself; cdUp then moves only the local
    // copy. For a program in ".../build/release", both "release" and "build" are scanned.
    QList<QDir> folders { appDir };
    if (appDir.dirName() == QLatin1String("release") && appDir.cdUp())
        folders.append(appDir);
    for (const QDir& folder : folders) {
        for (const QFileInfo& file : folder.entryInfoList(patterns, QDir::Files))
            QFile::remove(file.absoluteFilePath());
    }
}

void WorkspaceCleanup::clearEnvelopes(const QString& key)
{
    const auto store = m_context->session();
    // Without a loaded session store there is nothing to delete, and the call returns quietly.
    if (!store)
        return;
    // QString::toLatin1 turns characters outside Latin-1 into '?', so a key holding such
    // characters names a different entry.
    store->del((key + QStringLiteral(":administrasi-dan-teknis")).toLatin1());
    store->del((key + QStringLiteral(":harga")).toLatin1());
}
