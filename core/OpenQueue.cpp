/*
 * Turns one request to open a tender's envelope into one open request per bidder and checks them
 * all before any is queued. It then feeds them to the pack plugin strictly one at a time through a
 * delayed loop. openNext hands the head request to the plugin. The plugin's finish notice, or
 * failOpening for a request it never took, records that bidder's outcome in the task table. After
 * that it either schedules the next request or, after the task's last bidder, sends the summary.
 * The plugin is loaded and wired on first use.
 */
#include "OpenQueue.h"

#include "CoreLogging.h"
#include "FileHelpers.h"
#include "PackInterface.h"
#include "PackageFiles.h"
#include "SessionContext.h"
#include "TaskTable.h"
#include "Utils.h"
#include "WorkspaceCleanup.h"

#include <QFileInfo>
#include <QTimer>
#include <QUuid>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

const QString kStatusIndex = QStringLiteral("statusIndex");
const QString kResultDirPath = QStringLiteral("resultDirPath");
const QString kPrivateKey = QStringLiteral("privateKey");
const QString kExists = QStringLiteral("exists");
// The metadata log opening copies into every output folder.
const QString kMetadataLog = QStringLiteral("metaDataTersandi.vqzlog");
// The pause before each request goes to the plugin. The next request is always scheduled this far
// after the previous one finished and is never opened from inside the plugin's own notice.
constexpr int kQueueDelayMs = 250;

// A prefix stands for the owner and tender folders, so it may hold several folder
// names; each must be one plain name.
bool isSafeFolderPath(const QString& path)
{
    // Example: "A/7" is checked as "A" and as "7"; one part that fails refuses the whole prefix.
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (!Utils::isSafePathComponent(part))
            return false;
    }
    return true;
}

} // namespace

OpenQueue::OpenQueue(SessionContext* context, TaskTable* tasks, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_tasks(tasks)
{
}

// ---- requests -----------------------------------------------------------------------

void OpenQueue::openPackages(const QVariantMap& ctx)
{
    qCDebug(lcCore) << "Core::onEnvelopeDecrypt()"
                    << "start";
    QVariantMap answer;
    // These checks need no file. When one refuses, nothing is registered and the answer carries no
    // uuid.
    QString refusalText = refusalOf(ctx);
    if (!refusalText.isEmpty()) {
        emit unpacked(refused(answer, refusalText));
        return;
    }
    const QStringList bidders = ctx.value(QStringLiteral("packageOwners")).toStringList();
    const QString uuid = QUuid::createUuid().toString();
    answer[kUuid] = uuid;
    // The task expects one outcome per bidder, keyed by the bidder's name, which onPluginFinished
    // passes to finishItem as statusIndex.
    m_tasks->registerTask(uuid, bidders.size(), bidders);
    QList<QVariantMap> requests;
    refusalText = buildRequests(ctx, uuid, &requests, &answer);
    if (!refusalText.isEmpty()) {
        // Nothing of a refused request is queued: its task could never complete.
        qCDebug(lcCore) << "Core::onEnvelopeDecrypt()"
                        << "refused:" << refusalText;
        emit unpacked(refused(answer, refusalText));
        return;
    }
    for (QVariantMap request : qAsConst(requests)) {
        // The task table keeps the requests until logout; the private key is not kept there.
        request.remove(kPrivateKey);
        m_tasks->addData(uuid, request);
    }
    // The queued copies still hold the private key, which the plugin needs; only the task table's
    // copies lose it.
    m_queue.append(requests);
    start();
}

// Checks in this order, and the first refusal wins: bidder list, loaded session, private key, the
// three identifiers, then their names and any prefix. Returns "" when all pass.
QString OpenQueue::refusalOf(const QVariantMap& ctx) const
{
    const QString prefix = text(ctx, "prefix");
    if (ctx.value(QStringLiteral("packageOwners")).toStringList().isEmpty())
        return QStringLiteral("no packageOwners");
    const QString wrongSession = m_context->sessionRefusal(ctx, QString(), QStringLiteral("session is not loaded"));
    if (!wrongSession.isEmpty())
        return wrongSession;
    if (text(ctx, "key").isEmpty())
        return CoreText::tr("Wrong private key");
    if (text(ctx, "envelope").isEmpty() || text(ctx, kOwner).isEmpty() || text(ctx, kObjId).isEmpty())
        return CoreText::tr("Identifier is required");
    if (!SessionContext::hasSafeNames(ctx, { kOwner, kObjId, QStringLiteral("envelope") })
        || (!prefix.isEmpty() && !isSafeFolderPath(prefix)))
        return PackageFiles::invalidNameText();
    return QString();
}

// A prefix replaces the owner and tender folders. Example: owner "A", tender "7" and no prefix
// give <workspace>/data/biddings/A/7/, and prefix "X/Y" gives <workspace>/data/biddings/X/Y/. The
// trailing slash lets a bidder's folder be appended.
QString OpenQueue::tenderFolder(const QVariantMap& ctx)
{
    const QString prefix = text(ctx, "prefix");
    return m_context->userWorkspace() + QStringLiteral("/data/biddings/")
        + (prefix.isEmpty() ? text(ctx, kOwner) + QLatin1Char('/') + text(ctx, kObjId) : prefix) + QLatin1Char('/');
}

QString OpenQueue::buildRequests(
    const QVariantMap& ctx, const QString& uuid, QList<QVariantMap>* requests, QVariantMap* answer)
{
    const QString objId = text(ctx, kObjId);
    const QString envelope = text(ctx, "envelope");
    const QString tender = tenderFolder(ctx);
    const QStringList bidders = ctx.value(QStringLiteral("packageOwners")).toStringList();
    for (const QString& bidder : bidders) {
        (*answer)[kStatusIndex] = bidder;
        if (!Utils::isSafePathComponent(bidder))
            return PackageFiles::invalidNameText();
        const QString base = tender + bidder;
        const QString filename = FileHelpers::packageFileName(
            { { kOwner, bidder }, { kObjId, objId }, { QStringLiteral("name"), envelope } }, QStringLiteral(".rhs"));
        const QString source = base + QStringLiteral("/downloads/") + filename;
        if (!QFileInfo::exists(source))
            return CoreText::tr("File doesn't exist");
        if (!Utils::checkFileMagic(source, QLatin1String(PackageFiles::kLegacyMagicHex)))
            return CoreText::tr("File isn't rhs");
        requests->append({ { kOwner, bidder }, { kObjId, objId }, { QStringLiteral("name"), envelope },
            { QStringLiteral("sourcePath"), source },
            { kResultDirPath, QString(base + QStringLiteral("/unpacked/") + envelope) },
            { kPrivateKey, ctx.value(QStringLiteral("key")) }, { QStringLiteral("filename"), filename },
            { kUuid, uuid }, { QStringLiteral("index"), ctx.value(QStringLiteral("index")) },
            { kStatusIndex, bidder } });
    }
    return QString();
}

QVariantMap OpenQueue::checkOpened(const QString& owner, const QString& objId, const QString& bidder)
{
    // Any unsafe name answers "not opened" rather than building a path from it.
    for (const QString& name : { owner, objId, bidder }) {
        if (!Utils::isSafePathComponent(name))
            return { { kExists, false } };
    }
    // Opening writes into the workspace, so that is where an opened package is found.
    const QString folder = m_context->userWorkspace() + QStringLiteral("/data/biddings/") + owner + QLatin1Char('/')
        + objId + QLatin1Char('/') + bidder + QStringLiteral("/unpacked/administrasi-dan-teknis");
    // The folder counts as opened only once the metadata log is in it, not merely because the
    // folder exists.
    if (!QFileInfo::exists(folder + QLatin1Char('/') + kMetadataLog))
        return { { kExists, false } };
    return { { kExists, true }, { kResultDirPath, folder } };
}

// ---- the queue ----------------------------------------------------------------------

void OpenQueue::clear()
{
    // Drops every request still waiting. A request already handed to the plugin still has its
    // finish notice handled, after which openNext finds the queue empty.
    m_queue.takeAll();
}

void OpenQueue::start()
{
    QTimer::singleShot(kQueueDelayMs, this, &OpenQueue::openNext);
}

void OpenQueue::openNext()
{
    // When loading fails, the taken request is failed, which still advances its task and the
    // queue; m_plugin stays null, so the next pass tries to load again.
    plugin();
    QVariantMap request;
    if (!m_queue.takeFirst(&request))
        return;
    if (!m_plugin) {
        failOpening(request, CoreText::tr("The pack plugin cannot be loaded"));
        return;
    }
    // Cleared before each submission so that an earlier request's refusal is not reported for this
    // one. onPluginRefused fills it while unpack runs.
    m_pluginRefusal.clear();
    if (m_plugin->unpack(PackageFiles::forPlugin(request)))
        return;
    qCDebug(lcCore) << "Core::unpacking()"
                    << "failed to be submitted";
    failOpening(
        request, m_pluginRefusal.isEmpty() ? CoreText::tr("The pack plugin refused the request") : m_pluginRefusal);
}

// A request the plugin never took is answered like a package that failed to open, so
// that the task completes and the queue goes on.
void OpenQueue::failOpening(QVariantMap request, const QString& message)
{
    request[kErrorMessage] = message;
    onPluginFinished(request, false);
}

PackInterface* OpenQueue::plugin()
{
    if (m_plugin)
        return m_plugin;
    m_plugin = PackageFiles::loadPackPlugin();
    if (!m_plugin)
        return nullptr;
    connect(m_plugin, SIGNAL(unpackStarted(QVariantMap)), this, SLOT(onPluginStarted(QVariantMap)));
    connect(m_plugin, SIGNAL(unpackUpdated(QVariantMap)), this, SLOT(onPluginUpdated(QVariantMap)));
    connect(m_plugin, SIGNAL(unpackFinished(QVariantMap, bool)), this, SLOT(onPluginFinished(QVariantMap, bool)));
    connect(m_plugin, SIGNAL(finished(QVariantMap, bool)), this, SLOT(onPluginRefused(QVariantMap, bool)));
    return m_plugin;
}

// ---- the plugin's notices -----------------------------------------------------------

// The plugin's notices echo the open request, the tender's private key included; the key
// is not handed back with every notice.
void OpenQueue::onPluginStarted(QVariantMap ctx)
{
    ctx.remove(kPrivateKey);
    emit unpackStarted(ctx);
}

void OpenQueue::onPluginUpdated(QVariantMap ctx)
{
    ctx.remove(kPrivateKey);
    emit unpackProgress(ctx);
}

void OpenQueue::onPluginFinished(QVariantMap ctx, bool status)
{
    QVariantMap entry;
    // When finishItem reports the task complete, entry holds the task's record and the summary
    // goes out instead of scheduling the next request.
    const bool done = m_tasks->finishItem(text(ctx, kUuid), text(ctx, kStatusIndex), status, &entry);
    qCDebug(lcCore) << "Core::onUnpackFinished()" << status << "last:" << done;
    QVariantMap result { { kSuccess, status }, { QStringLiteral("name"), ctx.value(QStringLiteral("name")) },
        { kResultDirPath, ctx.value(kResultDirPath) } };
    if (!status) {
        const QString message = text(ctx, kErrorMessage);
        // A failure without a message of its own gets a generic one, so every failed result
        // carries an error.
        result[kErrorMessage] = message.isEmpty() ? CoreText::tr("The package could not be opened") : message;
    }
    emit unpackFinished(result);
    if (done)
        sendSummary(result, entry);
    else
        start();
}

// The last bidder's result supplies name and resultDirPath. Every key of the task's record except
// count is copied over it, replacing any key of the same name.
void OpenQueue::sendSummary(QVariantMap result, QVariantMap entry)
{
    // Each bidder's outcome is in "successMap"; the summary itself reports the task.
    result.remove(kErrorMessage);
    entry.remove(QStringLiteral("count"));
    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it)
        result[it.key()] = it.value();
    result[QStringLiteral("successMap")] = entry.value(QStringLiteral("status"));
    result[kSuccess] = true;
    emit unpacked(result);
    // Temporary files that older plugin versions left in the program's folder.
    WorkspaceCleanup::removeProgramTemporaries(
        { QStringLiteral("*.filerhs"), QStringLiteral("*.bz"), QStringLiteral("*.rhs") });
}

void OpenQueue::onPluginRefused(QVariantMap ctx, bool status)
{
    // Only the message is kept; openNext reads it just after unpack returned false.
    Q_UNUSED(status)
    m_pluginRefusal = text(ctx, kErrorMessage);
}
