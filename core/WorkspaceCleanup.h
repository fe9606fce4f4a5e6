#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class SessionContext;

// Removes temporary and derived files. Every name that comes from a page must be one plain
// folder name, so that no deletion reaches outside the workspace.
class WorkspaceCleanup {
public:
    explicit WorkspaceCleanup(SessionContext* context);

    // The opened price offers of every bidder of the tender.
    void removeOpenedPriceOffers(const QVariantMap& ctx);
    // Packages and receipts made from earlier envelope contents.
    void removePackagesAndReceipts();
    // The temporary folder and the session stores.
    void removeTemporaryAndSessions();
    // Files the pack plugin leaves in the working folder.
    static void removeMergeFiles();
    static void removeMetadataLogs();
    // Temporary package files the pack plugin leaves in the program's folder (by default
    // every kind: packages being written, compressed parts, merge files).
    static void removeProgramTemporaries(const QStringList& patterns
        = { QStringLiteral("*.filerhs"), QStringLiteral("*.bz"), QStringLiteral("*.rhs"), QStringLiteral("*.gbg") });
    // The session's two stored envelopes under key.
    void clearEnvelopes(const QString& key);

private:
    SessionContext* m_context;
};
