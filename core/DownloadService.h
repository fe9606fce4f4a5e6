#pragma once

#include <QMap>
#include <QObject>
#include <QVariantMap>

class DownloadInterface;
class SessionContext;
class TaskTable;

// Fetching the bidders' packages of one envelope on the committee's side: the request is
// checked, every package becomes one task of the download plugin's queue, and when the last
// one has finished the page gets one answer with each file's MD5 and package-magic check.
// A single file can be fetched as well. Everything here runs on the GUI thread except the
// finishing tasks, which reach the task table through its own lock.
class DownloadService : public QObject {
    Q_OBJECT
public:
    DownloadService(SessionContext* context, TaskTable* tasks, QObject* parent);

    bool setupDownloadPlugin();
    void onEnvelopeDownload(const QVariantMap& ctx);
    QVariantMap prepareDownloadCtx(const QVariantMap& ctx);
    void downloadStart(const QVariantMap& ctx);

signals:
    void downloaded(QVariantMap ctx);
    void downloadFinished(QVariantMap ctx);
    void downloadProgress(QVariantMap ctx);
    void downloadStarted(QVariantMap ctx);
    void downloadStopped(QVariantMap ctx);
    void downloadError(QVariantMap ctx);

private slots:
    // Reached by name from the plugin, a separate library.
    void onDownloadProgress(QVariantMap ctx);
    void onDownloadFinished(QVariantMap ctx);
    void onDownloadError(QVariantMap ctx);

private:
    QString refusalOf(const QVariantMap& ctx) const;
    // Queues the packages in order; "" or the refusal of the package at answer["statusIndex"].
    QString queuePackages(const QVariantMap& ctx, const QString& uuid, QVariantMap* answer);

    SessionContext* m_context;
    TaskTable* m_tasks;
    DownloadInterface* m_plugin = nullptr;
    // The plugin's error text of each failed package ("uuid:statusIndex"), until its finish
    // notice, which carries none, takes it along to the page.
    QMap<QString, QString> m_errors;
};
