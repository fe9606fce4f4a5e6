/*
 * Seals envelopes and categories into packages through the pack plugin. A request is checked and
 * registered in the task table under a new uuid, and its per-package requests are queued.
 * packNext() loads the plugin, and submitNext() hands requests over one at a time. Each outcome,
 * the plugin's own or a refusal, goes to a PackFinishedTask on the pool; that task signals packed
 * and packFinished and asks for the next request through nextPackingTask. m_pluginRefusal carries
 * the plugin's reason from its finished signal to the submission that failed.
 */
#include "SealQueue.h"

#include "CoreLogging.h"
#include "EnvelopeEncryptionCheckTask.h"
#include "PackFinishedTask.h"
#include "PackInterface.h"
#include "PackageFiles.h"
#include "SealRequest.h"
#include "SessionContext.h"
#include "StorageInterface.h"
#include "TaskTable.h"
#include "Utils.h"
#include "WorkspaceCleanup.h"

#include <QFile>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

constexpr int kQueueDelayMs = 250;
const QString kName = QStringLiteral("name");
const QString kStatusIndex = QStringLiteral("statusIndex");

} // namespace

SealQueue::SealQueue(SessionContext* context, TaskTable* tasks, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_tasks(tasks)
{
}

// ---- requests -----------------------------------------------------------------------

void SealQueue::sealEnvelopes(const QVariantMap& ctx)
{
    qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                    << "start";
    const QStringList names = ctx.value(QStringLiteral("envelopes")).toStringList();
    if (names.isEmpty()) {
        emit packed(refusal(QStringLiteral("no envelopes")));
        return;
    }
    const QString uuid = QUuid::createUuid().toString();
    QVariantMap answer { { kUuid, uuid } };
    // The task is registered with one entry per envelope name before any request is built, so the
    // uuid in answer names a registered task even when the request is refused.
    m_tasks->registerTask(uuid, names.size(), names);
    QList<QVariantMap> requests;
    // The session and argument checks come first; requests are built only when they pass.
    QString refusalText = refusalOf(ctx);
    if (refusalText.isEmpty())
        refusalText = buildRequests(ctx, uuid, &requests, &answer);
    if (!refusalText.isEmpty()) {
        // A refused seal leaves nothing behind: no queued envelope, no form data file.
        SealRequest::removeFormData(requests);
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "refused:" << refusalText;
        emit packed(refused(answer, refusalText));
        return;
    }
    for (const QVariantMap& request : qAsConst(requests))
        m_tasks->addData(uuid, request);
    // Nothing is handed to the plugin here; the queue is served by packNext().
    enqueue(requests);
    qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                    << "queued" << requests.size();
}

QString SealQueue::refusalOf(const QVariantMap& ctx) const
{
    // The first failing check decides the text: the session, then owner and objId being present,
    // then their names being safe, then a non-empty public key.
    QString refusalText = m_context->sessionRefusal(ctx, QString(), QStringLiteral("session is not loaded"));
    if (refusalText.isEmpty() && (text(ctx, kOwner).isEmpty() || text(ctx, kObjId).isEmpty()))
        refusalText = QStringLiteral("owner and objId are required");
    if (refusalText.isEmpty() && !SessionContext::hasSafeNames(ctx, { kOwner, kObjId }))
        refusalText = PackageFiles::invalidNameText();
    if (refusalText.isEmpty() && text(ctx, "key").isEmpty())
        refusalText = CoreText::tr("Public key is empty");
    return refusalText;
}

QString SealQueue::buildRequests(
    const QVariantMap& ctx, const QString& uuid, QList<QVariantMap>* requests, QVariantMap* answer)
{
    const QString packages = m_context->userWorkspace() + QStringLiteral("/data/packages");
    const auto store = m_context->session();
    const QStringList names = ctx.value(QStringLiteral("envelopes")).toStringList();
    for (const QString& name : names) {
        (*answer)[kStatusIndex] = name;
        const QByteArray content
            = store ? StorageInterface::valuePart(store->get(Utils::envelopeKey(ctx, name).toLatin1())) : QByteArray();
        QVariantMap request;
        const QString refusalText = SealRequest::build(ctx, name, content, packages, &request, answer);
        // Building stops at the first refusal. The requests already appended stay in the list for
        // the caller to clean up.
        if (!refusalText.isEmpty())
            return refusalText;
        request[kUuid] = uuid;
        requests->append(request);
    }
    return QString();
}

void SealQueue::sealCategory(const QVariantMap& ctx)
{
    const QString uuid = QUuid::createUuid().toString();
    QVariantMap request = SealRequest::forCategory(ctx, m_context->userWorkspace() + QStringLiteral("/data/packages"));
    request[kUuid] = uuid;
    const QVariantMap category = ctx.value(QStringLiteral("categoryData")).toMap();
    const QString filename = text(request, "filename");
    // Owner, objId, type, the category name and the file name must all pass the name checks. A
    // refusal carries a uuid that was never registered.
    if (!SessionContext::hasSafeNames(ctx, { kOwner, kObjId, QStringLiteral("type") })
        || !SessionContext::hasSafeNames(category, { kName }) || !Utils::isSafePathComponent(filename)) {
        emit packed(refused({ { kUuid, uuid } }, PackageFiles::invalidNameText()));
        return;
    }
    // Nothing is registered or signalled in this case; only the earlier package file is removed.
    if (category.value(QStringLiteral("paths")).toList().isEmpty()) {
        // No documents left in the category: its package is withdrawn.
        QFile::remove(text(request, "resultDirPath") + QLatin1Char('/') + filename);
        return;
    }
    m_tasks->registerTask(uuid, 1, { text(request, kName) });
    m_tasks->addData(uuid, request);
    enqueue({ request });
    start();
}

void SealQueue::checkPackages(const QVariantMap& ctx)
{
    auto* task = new EnvelopeEncryptionCheckTask(ctx, m_context->userWorkspace());
    // Queued so that packChecked is delivered on this object's thread rather than on the pool
    // thread the task runs on.
    connect(task, &EnvelopeEncryptionCheckTask::packChecked, this, &SealQueue::packChecked, Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(task);
}

// ---- the queue ----------------------------------------------------------------------

void SealQueue::enqueue(const QList<QVariantMap>& requests)
{
    m_queue.append(requests);
}

void SealQueue::clear()
{
    // Form data of requests that will never be sealed must not stay on disk.
    SealRequest::removeFormData(m_queue.takeAll());
}

void SealQueue::start()
{
    // The delay runs through the event loop, so start() returns at once and packNext() runs 250 ms
    // later on this thread.
    QTimer::singleShot(kQueueDelayMs, this, &SealQueue::packNext);
}

void SealQueue::packNext()
{
    // plugin() is called for its side effect of loading and connecting the plugin; submitNext()
    // then reads m_plugin.
    plugin();
    if (m_queue.isEmpty()) {
        qCDebug(lcCore) << "Core::packing()"
                        << "Something is wrong with pack plugin";
        return;
    }
    submitNext();
}

// Hands the plugin the next queued request. A request that cannot be handed over is
// answered as a failed package and the one behind it is tried, so the queue never stalls.
void SealQueue::submitNext()
{
    // The loop ends when the plugin accepts a request or the queue runs empty. Without a plugin,
    // every queued request is failed in turn.
    for (;;) {
        QVariantMap request;
        if (!m_queue.takeFirst(&request))
            return;
        if (!m_plugin) {
            failPackage(request, CoreText::tr("The pack plugin cannot be loaded"));
            continue;
        }
        // Cleared before each pack() so a reason left by an earlier request is not reused.
        m_pluginRefusal.clear();
        // Once a request is accepted, the next one waits for the plugin's packFinished.
        if (m_plugin->pack(PackageFiles::forPlugin(request)))
            return;
        qCDebug(lcCore) << "Core::packing()" << text(request, "name") << "failed to be submitted";
        failPackage(
            request, m_pluginRefusal.isEmpty() ? CoreText::tr("The pack plugin refused the request") : m_pluginRefusal);
    }
}

void SealQueue::failPackage(QVariantMap request, const QString& message)
{
    request[kErrorMessage] = message;
    startFinishedTask(request, false);
}

void SealQueue::startFinishedTask(const QVariantMap& ctx, bool status)
{
    // The task runs on the pool; queued connections bring its signals back to this thread, and
    // nextPackingTask leads to packNext().
    auto* task = new PackFinishedTask(ctx, m_tasks, status);
    connect(task, &PackFinishedTask::packed, this, &SealQueue::packed, Qt::QueuedConnection);
    connect(task, &PackFinishedTask::packFinished, this, &SealQueue::packFinished, Qt::QueuedConnection);
    connect(task, &PackFinishedTask::nextPackingTask, this, &SealQueue::packNext, Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(task);
}

// ---- the pack plugin ----------------------------------------------------------------

// Loads the pack plugin on first use; null when it cannot be loaded.
PackInterface* SealQueue::plugin()
{
    if (m_plugin)
        return m_plugin;
    m_plugin = PackageFiles::loadPackPlugin();
    if (!m_plugin)
        return nullptr;
    m_plugin->setParent(parent());
    // String-based connections are resolved by name at run time, so these slot signatures must
    // stay exactly as written.
    connect(m_plugin, SIGNAL(packStarted(QVariantMap)), this, SLOT(onPluginStarted(QVariantMap)));
    connect(m_plugin, SIGNAL(packUpdated(QVariantMap)), this, SLOT(onPluginUpdated(QVariantMap)));
    connect(m_plugin, SIGNAL(packFinished(QVariantMap, bool)), this, SLOT(onPluginFinished(QVariantMap, bool)));
    // finished only records the plugin's reason; submitNext() uses it when pack() returns false.
    connect(m_plugin, SIGNAL(finished(QVariantMap, bool)), this, SLOT(onPluginRefused(QVariantMap, bool)));
    return m_plugin;
}

void SealQueue::onPluginStarted(QVariantMap ctx)
{
    emit packStarted(ctx);
}

void SealQueue::onPluginUpdated(QVariantMap ctx)
{
    emit packProgress(ctx);
}

void SealQueue::onPluginFinished(QVariantMap ctx, bool status)
{
    qCDebug(lcCore) << "Core::onPackFinished()" << text(ctx, "name") << status;
    // The next request is handed over before the finished task runs. Leftover metadata logs and
    // merge files are removed after each package.
    submitNext();
    WorkspaceCleanup::removeMetadataLogs();
    WorkspaceCleanup::removeMergeFiles();
    startFinishedTask(ctx, status);
}

void SealQueue::onPluginRefused(QVariantMap ctx, bool status)
{
    Q_UNUSED(status)
    m_pluginRefusal = text(ctx, "errorMessage");
}
