/*
 * Runs once per sealed package on the worker pool. It deletes the package's temporary files first,
 * then records the outcome under the package's name in the task table and emits packFinished. Only
 * when the task table reports the task complete does it also emit packed with the summary,
 * followed by nextPackingTask.
 */
#include "PackFinishedTask.h"

#include "CoreLogging.h"
#include "TaskTable.h"
#include "Utils.h"

#include <QDir>
#include <QFile>

#include "CoreAnswers.h"

using namespace CoreAnswers;

PackFinishedTask::PackFinishedTask(const QVariantMap& ctx, TaskTable* tasks, bool status)
    : m_ctx(ctx)
    , m_tasks(tasks)
    , m_status(status)
{
    setAutoDelete(true);
}

void PackFinishedTask::run()
{
    removeTemporaryFiles();
    const QString uuid = text(m_ctx, "uuid");
    QVariantMap entry;
    const bool done = m_tasks->finishItem(uuid, text(m_ctx, "name"), m_status, &entry);

    QVariantMap result { { kSuccess, m_status }, { kObjId, m_ctx.value(kObjId) }, { kOwner, m_ctx.value(kOwner) },
        { QStringLiteral("name"), m_ctx.value(QStringLiteral("name")) }, { kUuid, uuid } };
    if (!m_status)
        result[kErrorMessage] = m_ctx.value(kErrorMessage);
    emit packFinished(result);
    if (!done)
        return;
    emit packed(summary(result, entry));
    emit nextPackingTask();
}

void PackFinishedTask::removeTemporaryFiles() const
{
    // The form data file is ours alone and goes whatever became of the package.
    const QString dataFile = text(m_ctx, "dataFilePath");
    if (!dataFile.isEmpty())
        QFile::remove(dataFile);
    if (!m_ctx.value(QStringLiteral("removeAfterEncryption")).toBool())
        return;
    // Only copies that were made into the temporary folder are removed, never a
    // document the user chose.
    const QString temp
        = QDir::cleanPath(QFileInfo(Utils::resourcePath(QStringLiteral("data/temp"))).absoluteFilePath());
    const QVariantList files = m_ctx.value(QStringLiteral("files")).toList();
    for (const QVariant& item : files) {
        const QStringList paths = item.toMap().value(QStringLiteral("paths")).toStringList();
        for (const QString& path : paths) {
            qCDebug(lcCore) << "Try to remove: " << path;
            const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
            // Both paths are made absolute and cleaned first, so ".." segments are resolved before
            // the test. The trailing slash keeps a sibling such as data/temp2/x from matching
            // data/temp.
            if (absolute.startsWith(temp + QLatin1Char('/'))) {
                qCDebug(lcCore) << "To be deleted file: " << path;
                QFile::remove(absolute);
            }
        }
    }
}

QVariantMap PackFinishedTask::summary(QVariantMap result, QVariantMap entry) const
{
    entry.remove(QStringLiteral("count"));
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
        result[it.key()] = it.value();
    // success is true only if every recorded package status is true; with no statuses recorded it
    // stays true.
    bool allSealed = true;
    const QVariantMap statuses = entry.value(QStringLiteral("status")).toMap();
    for (const QVariant& status : statuses)
        allSealed = allSealed && status.toBool();
    result[kSuccess] = allSealed;
    QVariantList data;
    const QVariantList requests = entry.value(QStringLiteral("data")).toList();
    for (const QVariant& item : requests) {
        QVariantMap request = item.toMap();
        // Each package's path is rebuilt from the request's resultDirPath and filename, and its
        // checksum is read here on the pool thread.
        const QString filePath = text(request, "resultDirPath") + QDir::separator() + text(request, "filename");
        request[QStringLiteral("filePath")] = filePath;
        request[QStringLiteral("md5")] = Utils::checksum(filePath);
        data.append(request);
    }
    result[QStringLiteral("data")] = data;
    return result;
}
