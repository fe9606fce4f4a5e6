/*
 * Runs on a thread-pool thread after the download plugin reports that one item has finished. run
 * builds the page's answer from the item's context and records the outcome in the shared
 * TaskTable. Only when finishItem reports the request's last item does it call summary, which adds
 * each file's checksum and package-magic check, and emit downloaded. downloadFinished is emitted
 * for every item, including single downloads that have no uuid.
 */
#include "DownloadFinishedTask.h"

#include "CoreLogging.h"
#include "LogRedaction.h"
#include "PackageFiles.h"
#include "TaskTable.h"
#include "Utils.h"

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

const QString kData = QStringLiteral("data");
const QString kStatus = QStringLiteral("status");
const QString kFilePath = QStringLiteral("filePath");

} // namespace

DownloadFinishedTask::DownloadFinishedTask(const QVariantMap& ctx, TaskTable* tasks)
    : m_ctx(ctx)
    , m_tasks(tasks)
    , m_success(ctx.value(kSuccess).toBool())
{
}

DownloadFinishedTask::~DownloadFinishedTask()
{
    qCDebug(lcCore) << "DownloadFinishedTask::~DownloadFinishedTask()";
}

void DownloadFinishedTask::run()
{
    const QString uuid = text(m_ctx, kUuid);
    QVariantMap answer { { kSuccess, m_success }, { kObjId, m_ctx.value(kObjId) }, { kOwner, m_ctx.value(kOwner) },
        { kUuid, uuid }, { QStringLiteral("name"), m_ctx.value(QStringLiteral("name")) } };
    if (!m_success)
        answer[kErrorMessage] = m_ctx.value(kErrorMessage);
    if (uuid.isEmpty()) {
        // A single download: no request waits for a combined answer.
        emit downloadFinished(m_ctx);
        return;
    }
    QVariantMap entry;
    // statusIndex is the key registered for this package, for example "2" for the third one.
    // finishItem records the outcome and fills entry only when this is the last item.
    const bool last = m_tasks->finishItem(uuid, text(m_ctx, "statusIndex"), m_success, &entry);
    emit downloadFinished(m_ctx);
    if (last)
        emit downloaded(summary(answer, entry));
}

QVariantMap DownloadFinishedTask::summary(QVariantMap answer, QVariantMap entry) const
{
    // The counter is internal bookkeeping and is dropped so that it is not copied into the answer.
    entry.remove(QStringLiteral("count"));
    qCDebug(lcCore) << "-->" << LogRedaction::map(entry);
    bool allOk = true;
    const QVariantMap statuses = entry.value(kStatus).toMap();
    for (const QVariant& status : statuses)
        allOk = allOk && status.toBool();
    // Entry fields overwrite answer fields with the same name, so the answer carries the task's
    // uuid, total, status map and data list.
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
        answer[it.key()] = it.value();

    qCDebug(lcCore) << "DownloadFinishedTask::onDownloadFinished"
                    << "loop start!";
    QVariantList data = entry.value(kData).toList();
    for (int i = 0; i < data.size(); ++i) {
        qCDebug(lcCore) << "start" << i;
        QVariantMap item = data.at(i).toMap();
        const QString path = text(item, kFilePath);
        qCDebug(lcCore) << "before hash" << i;
        // Hashing runs here, off the GUI thread, once for each file listed in the task's data.
        item[QStringLiteral("hash")] = Utils::checksum(path);
        qCDebug(lcCore) << "before rhs" << i;
        item[QStringLiteral("isRHS")] = Utils::checkFileMagic(path, QLatin1String(PackageFiles::kLegacyMagicHex));
        qCDebug(lcCore) << "before insert back" << i;
        data[i] = item;
        qCDebug(lcCore) << "end" << i;
    }
    qCDebug(lcCore) << "DownloadFinishedTask::onDownloadFinished"
                    << "loop end!";
    qCDebug(lcCore) << "DownloadFinishedTask::onDownloadFinished"
                    << "is nearly done.";
    answer[kSuccess] = allOk;
    answer[kData] = data;
    // An error message taken from this item's context is kept. Otherwise a generic one is added
    // when any status is false.
    if (!allOk && text(answer, kErrorMessage).isEmpty())
        answer[kErrorMessage] = CoreText::tr("Some packages could not be downloaded");
    return answer;
}
