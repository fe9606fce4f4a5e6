// Opening a tender's packages on the committee's side: one open request per bidder, fed
// to the pack plugin strictly one at a time, each bidder's package opened into its own
// folder, and one summary with every bidder's outcome.
#include "Core.h"

#include "CoreLogging.h"
#include "PackInterface.h"
#include "PackageFiles.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

using Lock = std::lock_guard<std::mutex>;

const QString kStatusIndex = QStringLiteral("statusIndex");
const QString kResultDirPath = QStringLiteral("resultDirPath");
constexpr int kQueueDelayMs = 250;

// A prefix stands for the owner and tender folders, so it may hold several folder
// names; each must be one plain name.
bool isSafeFolderPath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (!Utils::isSafePathComponent(part))
            return false;
    }
    return true;
}

// Temporary files that older plugin versions left in the program's folder.
void removeOpeningLeftovers()
{
    const QStringList patterns = { QStringLiteral("*.filerhs"), QStringLiteral("*.bz"), QStringLiteral("*.rhs") };
    QDir appDir(QCoreApplication::applicationDirPath());
    QList<QDir> folders { appDir };
    if (appDir.dirName() == QLatin1String("release") && appDir.cdUp())
        folders.append(appDir);
    for (const QDir& folder : folders) {
        for (const QFileInfo& file : folder.entryInfoList(patterns, QDir::Files))
            QFile::remove(file.absoluteFilePath());
    }
}

} // namespace

void Core::onEnvelopeDecrypt(QVariantMap ctx)
{
    qCDebug(lcCore) << "Core::onEnvelopeDecrypt()"
                    << "start";
    const QString owner = text(ctx, "owner");
    const QString objId = text(ctx, "objId");
    const QString envelope = text(ctx, "envelope");
    const QString prefix = text(ctx, "prefix");
    const QString key = text(ctx, "key");
    const QStringList bidders = ctx.value(QStringLiteral("packageOwners")).toStringList();

    QVariantMap answer;
    QString refusal;
    if (bidders.isEmpty())
        refusal = QStringLiteral("no packageOwners");
    if (refusal.isEmpty())
        refusal = sessionRefusal(ctx, QString(), QStringLiteral("session is not loaded"));
    if (refusal.isEmpty() && key.isEmpty())
        refusal = tr("Wrong private key");
    if (refusal.isEmpty() && (envelope.isEmpty() || owner.isEmpty() || objId.isEmpty()))
        refusal = tr("Identifier is required");
    if (refusal.isEmpty()
        && (!hasSafeNames(ctx, { QStringLiteral("owner"), QStringLiteral("objId"), QStringLiteral("envelope") })
            || (!prefix.isEmpty() && !isSafeFolderPath(prefix))))
        refusal = PackageFiles::invalidNameText();
    if (!refusal.isEmpty()) {
        emit unpacked(refused(answer, refusal));
        return;
    }

    const QString uuid = QUuid::createUuid().toString();
    answer[QStringLiteral("uuid")] = uuid;
    registerTask(uuid, bidders.size(), bidders);
    const QString tender = userWorkspace() + QStringLiteral("/data/biddings/")
        + (prefix.isEmpty() ? owner + QLatin1Char('/') + objId : prefix) + QLatin1Char('/');
    QList<QVariantMap> requests;
    for (const QString& bidder : bidders) {
        answer[kStatusIndex] = bidder;
        if (!Utils::isSafePathComponent(bidder)) {
            refusal = PackageFiles::invalidNameText();
            break;
        }
        const QString base = tender + bidder;
        const QString filename
            = fileNameFromCtx({ { QStringLiteral("owner"), bidder }, { QStringLiteral("objId"), objId },
                                  { QStringLiteral("name"), envelope } },
                QStringLiteral(".rhs"));
        const QString source = base + QStringLiteral("/downloads/") + filename;
        if (!QFileInfo::exists(source)) {
            refusal = tr("File doesn't exist");
            break;
        }
        if (!Utils::checkFileMagic(source, QLatin1String(PackageFiles::kLegacyMagicHex))) {
            refusal = tr("File isn't rhs");
            break;
        }
        requests.append({ { QStringLiteral("owner"), bidder }, { QStringLiteral("objId"), objId },
            { QStringLiteral("name"), envelope }, { QStringLiteral("sourcePath"), source },
            { kResultDirPath, QString(base + QStringLiteral("/unpacked/") + envelope) },
            { QStringLiteral("privateKey"), key }, { QStringLiteral("filename"), filename },
            { QStringLiteral("uuid"), uuid }, { QStringLiteral("index"), ctx.value(QStringLiteral("index")) },
            { kStatusIndex, bidder } });
    }
    if (!refusal.isEmpty()) {
        // Nothing of a refused request is queued: its task could never complete.
        qCDebug(lcCore) << "Core::onEnvelopeDecrypt()"
                        << "refused:" << refusal;
        emit unpacked(refused(answer, refusal));
        return;
    }
    for (QVariantMap request : qAsConst(requests)) {
        // The task table keeps the requests until logout; the private key is not kept there.
        request.remove(QStringLiteral("privateKey"));
        addTaskData(uuid, request);
    }
    {
        Lock lock(m_taskLock);
        m_unpackQueue.append(requests);
    }
    unpackStart();
}

void Core::unpackStart()
{
    if (!m_unpackTimer)
        m_unpackTimer = new QTimer(this);
    QTimer::singleShot(kQueueDelayMs, this, &Core::unpacking);
}

void Core::unpacking()
{
    packPluginFor(m_unpackPlugin, false);
    QVariantMap request;
    {
        Lock lock(m_taskLock);
        if (m_unpackQueue.isEmpty())
            return;
        request = m_unpackQueue.takeFirst();
    }
    if (!m_unpackPlugin) {
        failUnpackage(request, tr("The pack plugin cannot be loaded"));
        return;
    }
    m_pluginRefusal.clear();
    if (m_unpackPlugin->unpack(request))
        return;
    qCDebug(lcCore) << "Core::unpacking()"
                    << "failed to be submitted";
    failUnpackage(request, pluginRefusalText(tr("The pack plugin refused the request")));
}

// A request the plugin never took is answered like a package that failed to open, so
// that the task completes and the queue goes on.
void Core::failUnpackage(QVariantMap request, const QString& message)
{
    request[kErrorMessage] = message;
    onUnpackFinished(request, false);
}

// The plugin's notices echo the open request, the tender's private key included; the key
// is not handed back with every notice.
void Core::onUnpackStarted(QVariantMap ctx)
{
    ctx.remove(QStringLiteral("privateKey"));
    emit unpackStarted(ctx);
}

void Core::onUnpackUpdated(QVariantMap ctx)
{
    ctx.remove(QStringLiteral("privateKey"));
    emit unpackProgress(ctx);
}

void Core::onUnpackFinished(QVariantMap ctx, bool status)
{
    const QString uuid = text(ctx, "uuid");
    QVariantMap entry;
    const bool done = finishTaskItem(uuid, text(ctx, "statusIndex"), status, &entry);
    qCDebug(lcCore) << "Core::onUnpackFinished()" << status << "last:" << done;
    QVariantMap result { { kSuccess, status }, { QStringLiteral("name"), ctx.value(QStringLiteral("name")) },
        { kResultDirPath, ctx.value(kResultDirPath) } };
    if (!status) {
        const QString message = text(ctx, "errorMessage");
        result[kErrorMessage] = message.isEmpty() ? tr("The package could not be opened") : message;
    }
    emit unpackFinished(result);
    if (!done) {
        QTimer::singleShot(kQueueDelayMs, this, &Core::unpacking);
        return;
    }
    QVariantMap summary = result;
    // Each bidder's outcome is in "successMap"; the summary itself reports the task.
    summary.remove(kErrorMessage);
    entry.remove(QStringLiteral("count"));
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
        summary[it.key()] = it.value();
    summary[QStringLiteral("successMap")] = entry.value(QStringLiteral("status"));
    summary[kSuccess] = true;
    emit unpacked(summary);
    removeOpeningLeftovers();
}

QVariantMap Core::checkUnpacked(QString userId, QString lelangId, QString pesertaId)
{
    for (const QString& name : { userId, lelangId, pesertaId }) {
        if (!Utils::isSafePathComponent(name))
            return { { QStringLiteral("exists"), false } };
    }
    const QString folder = Utils::resourcePath(QStringLiteral("data/biddings/") + userId + QLatin1Char('/') + lelangId
        + QLatin1Char('/') + pesertaId + QStringLiteral("/unpacked/administrasi-dan-teknis"));
    if (!QFileInfo::exists(folder + QStringLiteral("/metaDataTersandi.vqzlog")))
        return { { QStringLiteral("exists"), false } };
    return { { QStringLiteral("exists"), true }, { kResultDirPath, folder } };
}
