// The seal queue and the pack plugin: requests are handed to the plugin one after the
// other, each finished package is settled by a PackFinishedTask, and a request the plugin
// cannot take is answered as a failed package so that the queue never stalls.
#include "Core.h"

#include "CoreLogging.h"
#include "PackFinishedTask.h"
#include "PackInterface.h"
#include "Utils.h"

#include <QThreadPool>
#include <QTimer>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr int kQueueDelayMs = 250;

} // namespace

// ---- the seal queue -----------------------------------------------------------------

void Core::packStart()
{
    if (!m_packTimer)
        m_packTimer = new QTimer(this);
    QTimer::singleShot(kQueueDelayMs, this, &Core::packing);
}

void Core::packing()
{
    packPluginFor(m_packPlugin, true);
    {
        Lock lock(m_taskLock);
        if (m_packQueue.isEmpty()) {
            qCDebug(lcCore) << "Core::packing()"
                            << "Something is wrong with pack plugin";
            return;
        }
    }
    submitNextPack();
}

// Hands the plugin the next queued request. A request that cannot be handed over is
// answered as a failed package and the one behind it is tried, so the queue never stalls.
void Core::submitNextPack()
{
    for (;;) {
        QVariantMap request;
        {
            Lock lock(m_taskLock);
            if (m_packQueue.isEmpty())
                return;
            request = m_packQueue.takeFirst();
        }
        if (!m_packPlugin) {
            failPackage(request, tr("The pack plugin cannot be loaded"));
            continue;
        }
        m_pluginRefusal.clear();
        if (m_packPlugin->pack(request))
            return;
        qCDebug(lcCore) << "Core::packing()" << text(request, "name") << "failed to be submitted";
        failPackage(request, pluginRefusalText(tr("The pack plugin refused the request")));
    }
}

void Core::failPackage(QVariantMap request, const QString& message)
{
    request[QStringLiteral("errorMessage")] = message;
    startPackFinishedTask(request, false);
}

void Core::onPackStarted(QVariantMap ctx)
{
    emit packStarted(ctx);
}

void Core::onPackUpdated(QVariantMap ctx)
{
    emit packProgress(ctx);
}

void Core::onPackFinished(QVariantMap ctx, bool status)
{
    qCDebug(lcCore) << "Core::onPackFinished()" << text(ctx, "name") << status;
    submitNextPack();
    removeVqzLog();
    removeGbgFiles();
    startPackFinishedTask(ctx, status);
}

void Core::startPackFinishedTask(const QVariantMap& ctx, bool status)
{
    auto* task = new PackFinishedTask(ctx, this, status);
    connect(task, &PackFinishedTask::packed, this, &Core::packed, Qt::QueuedConnection);
    connect(task, &PackFinishedTask::packFinished, this, &Core::packFinished, Qt::QueuedConnection);
    connect(task, &PackFinishedTask::nextPackingTask, this, &Core::packing, Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(task);
}

// ---- the pack plugin ----------------------------------------------------------------

// Loads the pack plugin into one of the two slots (sealing or opening) on first use and
// connects the signals of that side. Null when the plugin cannot be loaded.
PackInterface* Core::packPluginFor(PackInterface*& slot, bool sealing)
{
    if (slot)
        return slot;
    auto* plugin = qobject_cast<PackInterface*>(Utils::loadPlugin(PluginKind::Pack));
    if (!plugin) {
        qCWarning(lcCore) << "Core: the pack plugin cannot be loaded";
        return nullptr;
    }
    // The plugin's own signals are found by name: it is a separate library.
    if (sealing) {
        plugin->setParent(this);
        connect(plugin, SIGNAL(packStarted(QVariantMap)), this, SLOT(onPackStarted(QVariantMap)));
        connect(plugin, SIGNAL(packUpdated(QVariantMap)), this, SLOT(onPackUpdated(QVariantMap)));
        connect(plugin, SIGNAL(packFinished(QVariantMap, bool)), this, SLOT(onPackFinished(QVariantMap, bool)));
    } else {
        connect(plugin, SIGNAL(unpackStarted(QVariantMap)), this, SLOT(onUnpackStarted(QVariantMap)));
        connect(plugin, SIGNAL(unpackUpdated(QVariantMap)), this, SLOT(onUnpackUpdated(QVariantMap)));
        connect(plugin, SIGNAL(unpackFinished(QVariantMap, bool)), this, SLOT(onUnpackFinished(QVariantMap, bool)));
    }
    connect(plugin, SIGNAL(finished(QVariantMap, bool)), this, SLOT(onPackPluginRefused(QVariantMap, bool)),
        Qt::UniqueConnection);
    slot = plugin;
    return plugin;
}

void Core::onPackPluginRefused(QVariantMap ctx, bool status)
{
    Q_UNUSED(status)
    m_pluginRefusal = text(ctx, "errorMessage");
}

QString Core::pluginRefusalText(const QString& fallback)
{
    return m_pluginRefusal.isEmpty() ? fallback : m_pluginRefusal;
}
