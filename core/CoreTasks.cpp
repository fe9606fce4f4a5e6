// The task table of multi-item requests: one entry per task id, updated by the GUI
// thread and by the worker tasks that finish the items, always under m_taskLock.
#include "Core.h"

#include <QFile>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

using Lock = std::lock_guard<std::mutex>;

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

bool Core::finishTaskItem(const QString& uuid, const QString& key, bool status, QVariantMap* entry)
{
    // Outcome and count change together: the item that finishes a task must see the
    // outcomes of all the others, however the worker threads interleave.
    Lock lock(m_taskLock);
    QVariantMap current = m_tasks.value(uuid).toMap();
    QVariantMap statuses = current.value(kStatus).toMap();
    statuses.insert(key, status);
    current.insert(kStatus, statuses);
    const int count = current.value(kCount).toInt() + 1;
    const bool done = count == current.value(kTotal).toInt();
    if (!done)
        current.insert(kCount, count);
    m_tasks.insert(uuid, current);
    if (done && entry)
        *entry = current;
    return done;
}

void Core::clearTasksAndQueues()
{
    Lock lock(m_taskLock);
    // Form data of requests that will never be sealed must not stay on disk.
    for (const QVariantMap& request : qAsConst(m_packQueue)) {
        const QString dataFile = request.value(QStringLiteral("dataFilePath")).toString();
        if (!dataFile.isEmpty())
            QFile::remove(dataFile);
    }
    m_tasks.clear();
    m_packQueue.clear();
    m_unpackQueue.clear();
}
