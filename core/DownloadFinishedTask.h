#pragma once

#include <QObject>
#include <QRunnable>
#include <QVariantMap>

class TaskTable;

// Finishes one downloaded package off the GUI thread: records its outcome in the task table
// and, after the request's last package, answers with every package's MD5 and package-magic
// check (hashing large packages must not stall the page). The pool deletes it after run().
class DownloadFinishedTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    DownloadFinishedTask(const QVariantMap& ctx, TaskTable* tasks);
    ~DownloadFinishedTask() override;
    void run() override;

signals:
    void downloaded(QVariantMap ctx);
    void downloadFinished(QVariantMap ctx);

private:
    QVariantMap summary(QVariantMap answer, QVariantMap entry) const;

    QVariantMap m_ctx;
    TaskTable* m_tasks;
    bool m_success;
};
