#pragma once

#include <QObject>
#include <QRunnable>
#include <QVariantMap>

class TaskTable;

// Finishes one sealed package off the GUI thread: removes the package's temporary form
// data, records the outcome in the task table, answers for the package and, after the
// task's last package, sends the summary with each package's path and MD5 (hashing a
// large package must not stall the page). The pool deletes it after run().
class PackFinishedTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    PackFinishedTask(const QVariantMap& ctx, TaskTable* tasks, bool status);
    void run() override;

signals:
    void packed(QVariantMap ctx);
    void packFinished(QVariantMap ctx);
    void nextPackingTask();

private:
    void removeTemporaryFiles() const;
    QVariantMap summary(QVariantMap result, QVariantMap entry) const;

    QVariantMap m_ctx;
    TaskTable* m_tasks;
    bool m_status;
};
