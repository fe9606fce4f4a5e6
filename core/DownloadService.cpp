/*
 * Downloads packages through a plugin that is loaded on first use. For an envelope request,
 * onEnvelopeDownload registers one task with a status key per package, checks the session and
 * identifiers, and queues each package with the access token added to its url. The combined answer
 * comes later from DownloadFinishedTask, after the last item finishes. Plugin errors are kept in
 * m_errors by uuid and index until the matching finish notice picks them up. Single files go
 * through downloadStart and do not use the task table.
 */
#include "DownloadService.h"

#include "CoreLogging.h"
#include "DownloadFinishedTask.h"
#include "DownloadInterface.h"
#include "DownloadTargets.h"
#include "LogRedaction.h"
#include "SessionContext.h"
#include "TaskTable.h"
#include "Utils.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QUrlQuery>
#include <QUuid>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

const QString kStatusIndex = QStringLiteral("statusIndex");
const QString kFilePath = QStringLiteral("filePath");
const QString kUrl = QStringLiteral("url");

QUrl withAccessToken(QUrl url, const QString& token)
{
    // Adds access_token to any query the url already has. A url with query x=1 ends up with
    // x=1&access_token=<token>.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("access_token"), token);
    url.setQuery(query);
    return url;
}

QString itemKey(const QVariantMap& ctx)
{
    // For example, uuid U with statusIndex 2 gives "U:2", which pairs an error notice with its
    // later finish notice.
    return text(ctx, kUuid) + QLatin1Char(':') + text(ctx, kStatusIndex);
}

QString invalidPathText()
{
    return CoreText::tr("File path is invalid");
}

} // namespace

DownloadService::DownloadService(SessionContext* context, TaskTable* tasks, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_tasks(tasks)
{
}

bool DownloadService::setupDownloadPlugin()
{
    // The plugin is loaded and connected only once; later calls reuse it.
    if (m_plugin)
        return true;
    QObject* object = Utils::loadPlugin(PluginKind::Download);
    qCDebug(lcCore) << "Setup" << object;
    m_plugin = qobject_cast<DownloadInterface*>(object);
    if (!m_plugin)
        return false;
    // Progress, finish and error notices pass through this object's slots. Started and stopped
    // notices are relayed straight to its own signals.
    connect(m_plugin, SIGNAL(downloadProgress(QVariantMap)), this, SLOT(onDownloadProgress(QVariantMap)));
    connect(m_plugin, SIGNAL(downloadFinished(QVariantMap)), this, SLOT(onDownloadFinished(QVariantMap)));
    connect(m_plugin, SIGNAL(downloadStarted(QVariantMap)), this, SIGNAL(downloadStarted(QVariantMap)));
    connect(m_plugin, SIGNAL(downloadStopped(QVariantMap)), this, SIGNAL(downloadStopped(QVariantMap)));
    connect(m_plugin, SIGNAL(downloadError(QVariantMap)), this, SLOT(onDownloadError(QVariantMap)));
    return true;
}

// ---- the committee's envelope download ---------------------------------------------

void DownloadService::onEnvelopeDownload(const QVariantMap& ctx)
{
    qCDebug(lcCore) << "Core::Download API" << LogRedaction::map(ctx);
    QVariantMap answer = ctx;
    const QVariantList packages = ctx.value(QStringLiteral("packages")).toList();
    if (packages.isEmpty()) {
        qCDebug(lcCore) << "Core::onEnvelopeDownload()"
                        << "packages are required";
        emit downloaded(refused(answer, QStringLiteral("packages are required")));
        return;
    }
    // The task is registered before validation, so a refused request still leaves its entry in the
    // task table.
    const QString uuid = QUuid::createUuid().toString();
    answer[kUuid] = uuid;
    QStringList keys;
    // The status keys are the package indexes as strings, from "0" to "n-1". These match the
    // statusIndex carried by each queued item.
    for (int i = 0; i < packages.size(); ++i)
        keys << QString::number(i);
    m_tasks->registerTask(uuid, packages.size(), keys);

    QString refusal = refusalOf(ctx);
    if (refusal.isEmpty())
        refusal = queuePackages(ctx, uuid, &answer);
    // Without a refusal the answer comes from the last package that finishes.
    if (!refusal.isEmpty())
        emit downloaded(refused(answer, refusal));
}

QString DownloadService::refusalOf(const QVariantMap& ctx) const
{
    const QString wrongSession = m_context->sessionRefusal(ctx, QString(), QStringLiteral("session is not loaded"));
    if (!wrongSession.isEmpty()) {
        qCDebug(lcCore) << "Core::onEnvelopeDownload()" << wrongSession;
        return wrongSession;
    }
    if (text(ctx, "accessToken").isEmpty()) {
        qCDebug(lcCore) << "Core::onDownload()"
                        << "accessToken is invalid";
        return CoreText::tr("AccessToken is invalid");
    }
    if (text(ctx, kObjId).isEmpty() || text(ctx, kOwner).isEmpty() || text(ctx, "envelope").isEmpty()) {
        qCDebug(lcCore) << "Core::onDownload"
                        << "identifier is required";
        return CoreText::tr("Identifier is required");
    }
    return QString();
}

QString DownloadService::queuePackages(const QVariantMap& ctx, const QString& uuid, QVariantMap* answer)
{
    const QVariantList packages = ctx.value(QStringLiteral("packages")).toList();
    const QString workspace = m_context->userWorkspace();
    // Each package is checked as it is queued. A bad package at index 2 stops the loop after
    // packages 0 and 1 have already gone to the plugin, and the refusal then carries statusIndex
    // 2.
    for (int i = 0; i < packages.size(); ++i) {
        const QVariantMap package = packages.at(i).toMap();
        (*answer)[kStatusIndex] = i;
        const QUrl url(text(package, kUrl));
        if (!url.isValid() || text(package, kUrl).isEmpty()) {
            qCDebug(lcCore) << "Core::onDownload()"
                            << "url is invalid";
            return CoreText::tr("Url is invalid");
        }
        if (text(package, kOwner).isEmpty()) {
            qCDebug(lcCore) << "Core::onDownload()"
                            << "packageOwner is empty";
            return CoreText::tr("Package owner is invalid");
        }
        // The plugin is loaded after the url and owner checks, so a malformed first package is
        // refused without loading it.
        if (!setupDownloadPlugin()) {
            qCDebug(lcCore) << "Core::onDownload()"
                            << "failed to load download plugin";
            return CoreText::tr("Failed to load download plugin");
        }
        const QString target = DownloadTargets::packageTarget(workspace, ctx, package);
        if (target.isEmpty()) {
            qCDebug(lcCore) << "Core::onDownload()"
                            << "filePath is invalid";
            return invalidPathText();
        }
        // A forced package removes any file already at the target before it is queued.
        if (package.value(QStringLiteral("force")).toBool())
            qCDebug(lcCore) << "Force remove" << QFile::remove(target);

        QVariantMap task { { kOwner, ctx.value(kOwner) }, { kObjId, ctx.value(kObjId) },
            { QStringLiteral("name"), ctx.value(QStringLiteral("envelope")) },
            { QStringLiteral("packageOwner"), package.value(kOwner) },
            { kUrl, withAccessToken(url, text(ctx, "accessToken")) }, { kFilePath, target }, { kUuid, uuid },
            { kStatusIndex, i } };
        Utils::copyAdditionalKeys(ctx, task);
        // The item is added to the task's data before the plugin gets it, so summary later finds
        // its filePath.
        m_tasks->addData(uuid, task);
        qCDebug(lcCore) << "Core::Download Task" << LogRedaction::map(task);
        m_plugin->append(task);
    }
    return QString();
}

// ---- the plugin's notices -----------------------------------------------------------

void DownloadService::onDownloadProgress(QVariantMap ctx)
{
    qCDebug(lcCore) << "onDownloadProgress" << ctx.value(QStringLiteral("percent")).toDouble();
    emit downloadProgress(ctx);
}

void DownloadService::onDownloadError(QVariantMap ctx)
{
    // Only items that belong to a task keep their error text; single downloads are just relayed.
    if (!text(ctx, kUuid).isEmpty())
        m_errors.insert(itemKey(ctx), text(ctx, kErrorMessage));
    emit downloadError(ctx);
}

void DownloadService::onDownloadFinished(QVariantMap ctx)
{
    // take removes the saved text, so each error is used at most once. A context that already has
    // an errorMessage keeps it.
    const QString error = m_errors.take(itemKey(ctx));
    if (!ctx.value(kSuccess).toBool() && !error.isEmpty() && !ctx.contains(kErrorMessage))
        ctx[kErrorMessage] = error;
    // The task object lives in this object's thread but emits from a pool thread, so its signals
    // arrive here queued.
    auto* task = new DownloadFinishedTask(ctx, m_tasks);
    connect(task, &DownloadFinishedTask::downloadFinished, this, &DownloadService::downloadFinished);
    connect(task, &DownloadFinishedTask::downloaded, this, &DownloadService::downloaded);
    QThreadPool::globalInstance()->start(task);
}

// ---- a single file ------------------------------------------------------------------

QVariantMap DownloadService::prepareDownloadCtx(const QVariantMap& ctx)
{
    const QString dir = DownloadTargets::singleFolder(m_context->userWorkspace(), ctx);
    // An empty folder means no valid location could be made from the context, so the answer is
    // refused with the path error.
    if (dir.isEmpty()) {
        QVariantMap answer { { QStringLiteral("ctx"), ctx }, { kUrl, text(ctx, kUrl) } };
        return refused(answer, invalidPathText());
    }
    // A failed mkpath is only logged, and the task is still returned.
    if (!QDir().mkpath(dir))
        qCDebug(lcCore) << "error";
    return { { QStringLiteral("ctx"), ctx }, { kUrl, text(ctx, kUrl) }, { QStringLiteral("dirPath"), dir },
        { kFilePath, QString(dir + QLatin1Char('/') + text(ctx, "name")) } };
}

void DownloadService::downloadStart(const QVariantMap& ctx)
{
    // Without a plugin, the call returns without signalling the page.
    if (!setupDownloadPlugin())
        return;
    const QVariantMap task = prepareDownloadCtx(ctx);
    if (task.contains(kErrorMessage)) {
        // Told like a failed transfer, so that the page's waiting ends the same way.
        emit downloadError(task);
        emit downloadFinished(task);
        return;
    }
    // The plugin gets the wrapper built by prepareDownloadCtx, with the page's own context nested
    // under "ctx".
    m_plugin->append(task);
}
