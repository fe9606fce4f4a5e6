// The task table of multi-item requests: one entry per task id, updated by the GUI
// thread and by the worker tasks that finish the items, always under m_taskLock.
#include "Core.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

const QString kUuid = QStringLiteral("uuid");
const QString kCount = QStringLiteral("count");
const QString kTotal = QStringLiteral("total");
const QString kStatus = QStringLiteral("status");
const QString kData = QStringLiteral("data");

} // namespace

void Core::registerTask(const QString& uuid, int total, const QStringList& keys)
{
    QVariantMap status;
    for (const QString& key : keys)
        status.insert(key, false);
    const QVariantMap entry{{kUuid, uuid}, {kCount, 0}, {kTotal, total}, {kStatus, status}};
    Lock lock(m_taskLock);
    m_tasks.insert(uuid, entry);
}

void Core::addTaskData(const QString& uuid, const QVariantMap& item)
{
    Lock lock(m_taskLock);
    QVariantMap entry = m_tasks.value(uuid).toMap();
    QVariantList data = entry.value(kData).toList();
    data.append(item);
    entry.insert(kData, data);
    m_tasks.insert(uuid, entry);
}

QVariantMap Core::taskEntry(const QString& uuid) const
{
    Lock lock(m_taskLock);
    return m_tasks.value(uuid).toMap();
}

void Core::setTaskStatus(QString uuid, QString key, bool status)
{
    Lock lock(m_taskLock);
    QVariantMap entry = m_tasks.value(uuid).toMap();
    QVariantMap statuses = entry.value(kStatus).toMap();
    statuses.insert(key, status);
    entry.insert(kStatus, statuses);
    m_tasks.insert(uuid, entry);
}

bool Core::isTaskDone(QString uuid)
{
    Lock lock(m_taskLock);
    QVariantMap entry = m_tasks.value(uuid).toMap();
    const int count = entry.value(kCount).toInt() + 1;
    const int total = entry.value(kTotal).toInt();
    if (count == total)
        return true;
    entry.insert(kCount, count);
    m_tasks.insert(uuid, entry);
    return false;
}

void Core::clearTasksAndQueues()
{
    Lock lock(m_taskLock);
    m_tasks.clear();
    m_packQueue.clear();
    m_unpackQueue.clear();
}
