#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class SessionContext;
class TaskTable;
class UploadInterface;

// A bidder's sealed packages on their way to the service. Checks an upload request as a
// whole, hands one task per package to the upload plugin, and answers the page once with
// `uploaded` after the last package has finished. Pausing, cancelling and resuming are the
// plugin's business; this area forwards the page's maps. Lives on the GUI thread; only the
// packages' checksums are computed on the worker pool.
class PackageUploads : public QObject {
    Q_OBJECT
public:
    PackageUploads(SessionContext* context, TaskTable* tasks, QObject* parent);

    // Loads the plugin on first use; false when it cannot be loaded.
    bool setupPlugin();
    void uploadPackages(const QVariantMap& ctx);
    void start(const QVariantMap& task);
    void pause(const QVariantMap& task);
    void cancel(QVariantMap task);
    // Sends a transfer again from the map the page stored under "upload:meta:" + "filePath".
    void resume(const QVariantMap& ctx);
    void selectServer(const QVariantMap& ctx);
    // Whether the sending receipt of the tender is in the workspace.
    QVariantMap receiptCheck(const QString& lelangId, const QString& owner);
    // Forgets the outcomes of unfinished requests (logout).
    void clear();

signals:
    void uploaded(QVariantMap ctx);
    void uploadFinished(QVariantMap ctx);
    void uploadProgress(QVariantMap ctx);
    void uploadStarted(QVariantMap ctx);
    void uploadStopped(QVariantMap ctx);
    void uploadError(QVariantMap ctx);
    void uploadGotServer(QVariantMap servers);

public slots:
    // Reached by name from the plugin, a separate library.
    void onPluginFinished(QVariantMap ctx);

private:
    void hashAndSend(const QVariantMap& ctx, const QString& uuid, const QStringList& paths);
    void send(const QVariantMap& ctx, const QString& uuid, const QStringList& paths, const QStringList& hashes);
    void sendSummary(QVariantMap result, QVariantMap entry);

    SessionContext* m_context;
    TaskTable* m_tasks;
    UploadInterface* m_plugin = nullptr;
    // Requests with a package the service did not take, and the first reason (GUI thread).
    QMap<QString, QString> m_failures;
};
