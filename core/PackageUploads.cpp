/*
 * Sends sealed packages to the service through the upload plugin and sums up each multi-package
 * request. uploadPackages checks the whole request and registers a task with one item per package.
 * It hashes the files on the worker pool and, back on this object's thread, hands the plugin tasks
 * to the plugin. Each finish notice is passed on as is and, when it belongs to a registered task,
 * recorded; the first failure per task waits in m_failures until the summary after the last
 * package. The remaining methods forward the page's controls to the plugin, loading it on demand.
 */
#include "PackageUploads.h"

#include "CoreLogging.h"
#include "LogRedaction.h"
#include "SessionContext.h"
#include "StorageInterface.h"
#include "TaskTable.h"
#include "UploadInterface.h"
#include "UploadRequest.h"
#include "Utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUuid>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

const QString kName = QStringLiteral("name");
constexpr int kUnitSize = 1048576;

} // namespace

PackageUploads::PackageUploads(SessionContext* context, TaskTable* tasks, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_tasks(tasks)
{
}

bool PackageUploads::setupPlugin()
{
    if (m_plugin)
        return true;
    qCDebug(lcCore) << "Core::setupUploadPlugin()"
                    << "try to load upload plugin";
    QObject* plugin = Utils::loadPlugin(PluginKind::Upload);
    m_plugin = qobject_cast<UploadInterface*>(plugin);
    // A failed load leaves m_plugin null, so the next call tries again.
    if (!m_plugin) {
        qCWarning(lcCore) << "Core::setupUploadPlugin()"
                          << "failed to load plugin";
        return false;
    }
    m_plugin->setUnitSize(kUnitSize);
    // Most plugin signals are forwarded straight as this object's signals. Only uploadFinished
    // passes through onPluginFinished, which adds the task bookkeeping.
    connect(plugin, SIGNAL(listServerRetrieved(QVariantMap)), this, SIGNAL(uploadGotServer(QVariantMap)));
    connect(plugin, SIGNAL(uploadProgress(QVariantMap)), this, SIGNAL(uploadProgress(QVariantMap)));
    connect(plugin, SIGNAL(uploadFinished(QVariantMap)), this, SLOT(onPluginFinished(QVariantMap)));
    connect(plugin, SIGNAL(uploadStarted(QVariantMap)), this, SIGNAL(uploadStarted(QVariantMap)));
    connect(plugin, SIGNAL(uploadStopped(QVariantMap)), this, SIGNAL(uploadStopped(QVariantMap)));
    connect(plugin, SIGNAL(uploadError(QVariantMap)), this, SIGNAL(uploadError(QVariantMap)));
    qCDebug(lcCore) << "Core::setupUploadPlugin()"
                    << "plugin load success";
    return true;
}

// ---- the request -----------------------------------------------------------------------

void PackageUploads::uploadPackages(const QVariantMap& ctx)
{
    qCDebug(lcCore) << "Core::onEnvelopeUpload()"
                    << "start" << LogRedaction::map(ctx);
    const int count = ctx.value(QStringLiteral("packages")).toList().size();
    // An empty request is refused before any uuid or task exists.
    if (count == 0) {
        emit uploaded(refusal(QStringLiteral("packages are required")));
        return;
    }
    const QString uuid = QUuid::createUuid().toString();
    QStringList keys;
    // Example: three packages register the item keys "0", "1" and "2".
    for (int i = 0; i < count; ++i)
        keys.append(QString::number(i));
    m_tasks->registerTask(uuid, count, keys);

    // Every package is checked before any goes to the plugin: a request refused halfway
    // would leave uploads running for a task that can never complete.
    QStringList paths;
    QString refusalText = UploadRequest::refusal(*m_context, ctx);
    if (refusalText.isEmpty())
        refusalText = UploadRequest::checkPackages(ctx, m_context->userWorkspace(), &paths);
    // The plugin is loaded only after the request passed its checks.
    if (refusalText.isEmpty() && !setupPlugin())
        refusalText = CoreText::tr("Failed to load upload plugin");
    if (!refusalText.isEmpty()) {
        qCDebug(lcCore) << "Core::onEnvelopeUpload()"
                        << "refused:" << refusalText;
        emit uploaded(refused({ { kUuid, uuid } }, refusalText));
        return;
    }
    hashAndSend(ctx, uuid, paths);
}

void PackageUploads::hashAndSend(const QVariantMap& ctx, const QString& uuid, const QStringList& paths)
{
    // A package can be large: its checksum is read on the worker pool so that the window
    // keeps answering. The controller waits for the pool before its areas go away.
    QThreadPool::globalInstance()->start([this, ctx, uuid, paths]() {
        QStringList hashes;
        for (const QString& path : paths)
            hashes.append(Utils::checksum(path));
        // The hashes are queued back to this object's thread, where send and the plugin calls run.
        QMetaObject::invokeMethod(
            this, [this, ctx, uuid, paths, hashes] { send(ctx, uuid, paths, hashes); }, Qt::QueuedConnection);
    });
}

void PackageUploads::send(
    const QVariantMap& ctx, const QString& uuid, const QStringList& paths, const QStringList& hashes)
{
    // An empty checksum for any path counts as an unreadable file and refuses the whole request,
    // so nothing reaches the plugin.
    if (hashes.contains(QString())) {
        emit uploaded(refused({ { kUuid, uuid } }, CoreText::tr("File cannot be read")));
        return;
    }
    QList<QVariantMap> stored;
    // The maps returned in stored go into the task table, one addData each; the returned list goes
    // to the plugin.
    const QList<QVariantMap> tasks = UploadRequest::tasks(ctx, uuid, paths, hashes, &stored);
    for (const QVariantMap& item : qAsConst(stored))
        m_tasks->addData(uuid, item);
    for (const QVariantMap& task : tasks) {
        qCDebug(lcCore) << "Core::onEnvelopeUpload()"
                        << "task" << LogRedaction::map(task);
        m_plugin->append(task);
    }
}

// ---- the plugin's outcome ----------------------------------------------------------------

void PackageUploads::onPluginFinished(QVariantMap ctx)
{
    const QString uuid = text(ctx, kUuid);
    QString error = text(ctx, kErrorMessage);
    // accepted decides success from the notice and may overwrite error with its own reading.
    const bool ok = UploadRequest::accepted(ctx, &error);
    QVariantMap result { { kSuccess, ok }, { kObjId, ctx.value(kObjId) }, { kOwner, ctx.value(kOwner) },
        { kUuid, uuid }, { kName, ctx.value(kName) }, { QStringLiteral("reply"), ctx.value(QStringLiteral("reply")) } };
    if (!ok)
        result.insert(kErrorMessage, error);
    // Every finish notice is re-emitted unchanged, whether or not a request from uploadPackages
    // started it.
    emit uploadFinished(ctx);
    if (m_tasks->entry(uuid).isEmpty())
        return; // a transfer the page started on its own: no request to sum up
    // Only the first failure of a task is kept; later ones do not overwrite it.
    if (!ok && !m_failures.contains(uuid))
        m_failures.insert(uuid, error);
    QVariantMap entry;
    // The outcome is recorded under the package's name, and the summary goes out once the task
    // table reports the task complete.
    if (m_tasks->finishItem(uuid, text(ctx, kName), ok, &entry))
        sendSummary(result, entry);
}

void PackageUploads::sendSummary(QVariantMap result, QVariantMap entry)
{
    const QString uuid = text(result, kUuid);
    result.remove(kName);
    entry.remove(QStringLiteral("count"));
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
        result.insert(it.key(), it.value());
    // The offer went out only when the service took every package, not just the last one.
    const bool everyAccepted = !m_failures.contains(uuid);
    result.insert(kSuccess, everyAccepted);
    // The last package's own error wins; otherwise the first failure recorded for the task is
    // reported.
    if (!everyAccepted && !result.contains(kErrorMessage))
        result.insert(kErrorMessage, m_failures.value(uuid));
    // Dropped here so that a failure does not outlive its task.
    m_failures.remove(uuid);
    qCDebug(lcCore) << "Core::onUploadFinished()"
                    << "uploaded" << LogRedaction::map(result);
    emit uploaded(result);
}

// ---- the page's controls -----------------------------------------------------------------

void PackageUploads::start(const QVariantMap& task)
{
    if (setupPlugin())
        m_plugin->append(task);
}

void PackageUploads::pause(const QVariantMap& task)
{
    if (setupPlugin())
        m_plugin->stop(task);
}

void PackageUploads::cancel(QVariantMap task)
{
    // Cancel differs from pause only by this flag on the same stop call.
    task.insert(QStringLiteral("cancel"), true);
    if (setupPlugin())
        m_plugin->stop(task);
}

void PackageUploads::resume(const QVariantMap& ctx)
{
    const auto store = m_context->session();
    if (!setupPlugin() || !store)
        return;
    // The stored upload is read from the session store under "upload:meta:" plus the file path. A
    // missing session, missing plugin or non-object JSON ends the call silently.
    const QByteArray key = (QStringLiteral("upload:meta:") + text(ctx, "filePath")).toLatin1();
    const QString stored = QString::fromLatin1(StorageInterface::valuePart(store->get(key)));
    const QJsonDocument meta = QJsonDocument::fromJson(stored.toUtf8());
    if (!meta.isObject()) {
        qCDebug(lcCore) << "Core::uploadResume()"
                        << "no stored upload";
        return;
    }
    QVariantMap task = meta.object().toVariantMap();
    task.insert(QStringLiteral("forced"), true);
    m_plugin->append(task);
}

void PackageUploads::selectServer(const QVariantMap& ctx)
{
    if (setupPlugin())
        m_plugin->selectServer(ctx);
}

QVariantMap PackageUploads::receiptCheck(const QString& lelangId, const QString& owner)
{
    const QString folder = QDir::toNativeSeparators(m_context->userWorkspace() + QStringLiteral("/data/receipts"));
    // The receipts folder is created if it is missing.
    QDir().mkpath(folder);
    QString hash;
    QFile hashFile(folder + QStringLiteral("/hash.txt"));
    if (hashFile.open(QIODevice::ReadOnly))
        hash = QString::fromUtf8(hashFile.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    else
        qCDebug(lcCore) << "Core::uploadReceiptCheck()"
                        << "hash.txt" << hashFile.error();
    // Example: owner "A", lelangId "9" and hash "h" give the name {A}-{9}-{h}; without a readable
    // hash.txt the last part is empty.
    const QString name = QStringLiteral("{%1}-{%2}-{%3}").arg(owner, lelangId, hash);
    // Names from the page stay one file name inside the receipts folder.
    if (!Utils::isSafePathComponent(name))
        return { { QStringLiteral("exists"), false }, { QStringLiteral("path"), QString() },
            { QStringLiteral("lastModified"), QString() } };
    const QFileInfo receipt(folder + QLatin1Char('/') + name);
    return { { QStringLiteral("exists"), receipt.exists() }, { QStringLiteral("path"), receipt.absoluteFilePath() },
        { QStringLiteral("lastModified"), receipt.lastModified().toString(Qt::TextDate) } };
}

void PackageUploads::clear()
{
    // Forgets every failure recorded for tasks still running.
    m_failures.clear();
}
