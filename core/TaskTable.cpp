/*
 * Keeps a map from task id to one entry map with the keys "uuid", "count", "total", "status" and,
 * once items are added, "data". Every method locks the same mutex, reads the entry as a copy,
 * changes the copy and writes it back under that key. A task is registered first, then its
 * requests are added, and the worker that finishes each item calls finishItem or countDone. An
 * entry is never removed on its own; only clear empties the table.
 */
#include "TaskTable.h"

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

using Lock = std::lock_guard<std::mutex>;

const QString kCount = QStringLiteral("count");
const QString kTotal = QStringLiteral("total");
const QString kStatus = QStringLiteral("status");
const QString kData = QStringLiteral("data");

} // namespace

void TaskTable::registerTask(const QString& uuid, int total, const QStringList& keys)
{
    // Every key starts as not yet succeeded, so an item that never finishes still reads false in
    // the entry.
    QVariantMap status;
    for (const QString& key : keys)
        status.insert(key, false);
    const QVariantMap entry { { kUuid, uuid }, { kCount, 0 }, { kTotal, total }, { kStatus, status } };
    Lock lock(m_lock);
    // Inserting under an id that is already present replaces that entry whole, resetting its count
    // and outcomes.
    m_tasks.insert(uuid, entry);
}

void TaskTable::addData(const QString& uuid, const QVariantMap& item)
{
    Lock lock(m_lock);
    // For an id that was never registered, value() yields an empty map, so the written entry then
    // holds only "data".
    QVariantMap entry = m_tasks.value(uuid).toMap();
    QVariantList data = entry.value(kData).toList();
    data.append(item);
    entry.insert(kData, data);
    m_tasks.insert(uuid, entry);
}

QVariantMap TaskTable::entry(const QString& uuid) const
{
    Lock lock(m_lock);
    // Returns a snapshot taken under the lock; later changes to the table do not reach it.
    return m_tasks.value(uuid).toMap();
}

void TaskTable::setStatus(const QString& uuid, const QString& key, bool status)
{
    Lock lock(m_lock);
    QVariantMap entry = m_tasks.value(uuid).toMap();
    QVariantMap statuses = entry.value(kStatus).toMap();
    statuses.insert(key, status);
    entry.insert(kStatus, statuses);
    m_tasks.insert(uuid, entry);
}

bool TaskTable::countDone(const QString& uuid)
{
    Lock lock(m_lock);
    QVariantMap entry = m_tasks.value(uuid).toMap();
    // With total 3, the first two calls store count 1 and 2 and return false; the third computes 3
    // and returns true without storing it. A total of 0 or less is never reached.
    const int count = entry.value(kCount).toInt() + 1;
    if (count == entry.value(kTotal).toInt())
        return true;
    entry.insert(kCount, count);
    m_tasks.insert(uuid, entry);
    return false;
}

bool TaskTable::finishItem(const QString& uuid, const QString& key, bool status, QVariantMap* entry)
{
    // Outcome and count change together: the item that finishes a task must see the
    // outcomes of all the others, however the worker threads interleave.
    Lock lock(m_lock);
    QVariantMap current = m_tasks.value(uuid).toMap();
    QVariantMap statuses = current.value(kStatus).toMap();
    statuses.insert(key, status);
    current.insert(kStatus, statuses);
    const int count = current.value(kCount).toInt() + 1;
    // The same arithmetic as countDone, but the outcome is written in the same locked step, so the
    // finishing caller's copy already includes every item's outcome.
    const bool done = count == current.value(kTotal).toInt();
    if (!done)
        current.insert(kCount, count);
    m_tasks.insert(uuid, current);
    if (done && entry)
        *entry = current;
    return done;
}

void TaskTable::clear()
{
    Lock lock(m_lock);
    // Drops every task, including unfinished ones.
    m_tasks.clear();
}
