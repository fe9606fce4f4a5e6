#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <mutex>

// The table of multi-item requests (a seal of several envelopes, an opening of several
// bidders' packages): one entry per task id with the outcome of each item, the count of
// finished items and the requests themselves. Written by the GUI thread and by the worker
// tasks that finish the items; every access holds the table's own lock.
class TaskTable {
public:
    void registerTask(const QString& uuid, int total, const QStringList& keys);
    void addData(const QString& uuid, const QVariantMap& item);
    QVariantMap entry(const QString& uuid) const;
    void setStatus(const QString& uuid, const QString& key, bool status);
    // Counts one finished item; true when it was the task's last.
    bool countDone(const QString& uuid);
    // Records the outcome of one finished item and counts it, in one step: true for exactly
    // one caller, the one that finishes the task's last item; then *entry holds the entry.
    bool finishItem(const QString& uuid, const QString& key, bool status, QVariantMap* entry);
    void clear();

private:
    mutable std::mutex m_lock;
    QVariantMap m_tasks;
};
