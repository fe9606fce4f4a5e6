// Sealing a bidder's envelopes: each saved envelope becomes one pack request, the requests
// wait in the seal queue, the pack plugin seals them one after the other, and the task's
// last package brings the summary with every package's path and MD5.
#include "Core.h"

#include "CoreLogging.h"
#include "EnvelopeEncryptionCheckTask.h"
#include "PackFinishedTask.h"
#include "PackInterface.h"
#include "PackageFiles.h"
#include "StorageInterface.h"
#include "Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

namespace {

using Lock = std::lock_guard<std::mutex>;

const QString kSuccess = QStringLiteral("success");
const QString kErrorMessage = QStringLiteral("errorMessage");
const QString kOwner = QStringLiteral("owner");
const QString kObjId = QStringLiteral("objId");
const QString kName = QStringLiteral("name");
const QString kFiles = QStringLiteral("files");
const QString kPaths = QStringLiteral("paths");
const QString kUuid = QStringLiteral("uuid");
const QString kDataFilePath = QStringLiteral("dataFilePath");
constexpr int kQueueDelayMs = 250;

// Keys that decide where files are written or how the task is counted; the keys a page
// asks to pass along never replace them.
const QStringList kProtectedKeys = { QStringLiteral("resultDirPath"), QStringLiteral("filename"),
    QStringLiteral("tempDirPath"), kDataFilePath, kFiles, kUuid, kName, QStringLiteral("statusIndex") };

QVariantMap refused(QVariantMap answer, const QString& message)
{
    answer[kSuccess] = false;
    answer[kErrorMessage] = message;
    return answer;
}

QString text(const QVariantMap& map, const QString& key)
{
    return map.value(key).toString();
}

// The first fault of an envelope's document list, or "" when every category has a name
// and every document exists.
QString documentFault(const QVariantList& files)
{
    for (const QVariant& item : files) {
        const QVariantMap category = item.toMap();
        if (text(category, kName).isEmpty())
            return Core::tr("Key is empty");
        const QStringList paths = category.value(kPaths).toStringList();
        for (const QString& path : paths) {
            if (path.isEmpty())
                return Core::tr("Path is empty");
            if (!QFileInfo::exists(path))
                return Core::tr("File does not exist");
        }
    }
    return QString();
}

// Writes the envelope's form data to a new file of its own in the temporary folder; the
// path, or "" when it could not be written whole.
QString writeFormData(const QByteArray& content)
{
    const QString folder = Utils::resourcePath(QStringLiteral("data/temp"));
    if (!QDir().mkpath(folder))
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "cannot create the temporary folder";
    const QString path
        = QFileInfo(Utils::resourcePath(QStringLiteral("data/temp/")) + Utils::randomString() + QStringLiteral(".json"))
              .absoluteFilePath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "cannot create the form data file:" << file.errorString();
        return QString();
    }
    const bool written = file.write(content) == content.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "cannot write the form data file:" << file.errorString();
        QFile::remove(path);
        return QString();
    }
    return path;
}

void removeFormData(const QList<QVariantMap>& requests)
{
    for (const QVariantMap& request : requests) {
        if (!text(request, kDataFilePath).isEmpty())
            QFile::remove(text(request, kDataFilePath));
    }
}

void copyPassedKeys(const QVariantMap& ctx, QVariantMap& request)
{
    QVariantMap passed;
    Utils::copyAdditionalKeys(ctx, passed);
    for (const QString& key : kProtectedKeys)
        passed.remove(key);
    for (auto it = passed.constBegin(); it != passed.constEnd(); ++it)
        request[it.key()] = it.value();
}

} // namespace

// ---- requests -----------------------------------------------------------------------

void Core::onEnvelopeEncrypt(QVariantMap ctx)
{
    qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                    << "start";
    QVariantMap answer;
    const QStringList names = ctx.value(QStringLiteral("envelopes")).toStringList();
    if (names.isEmpty()) {
        emit packed(refused(answer, QStringLiteral("no envelopes")));
        return;
    }
    const QString uuid = QUuid::createUuid().toString();
    answer[kUuid] = uuid;
    registerTask(uuid, names.size(), names);
    const auto store = session();
    QString refusal = sessionRefusal(ctx, QString(), QStringLiteral("session is not loaded"));
    if (refusal.isEmpty() && (text(ctx, kOwner).isEmpty() || text(ctx, kObjId).isEmpty()))
        refusal = QStringLiteral("owner and objId are required");
    if (refusal.isEmpty() && !hasSafeNames(ctx, { kOwner, kObjId }))
        refusal = PackageFiles::invalidNameText();
    if (refusal.isEmpty() && text(ctx, QStringLiteral("key")).isEmpty())
        refusal = tr("Public key is empty");
    if (!refusal.isEmpty()) {
        emit packed(refused(answer, refusal));
        return;
    }

    const QString packages = userWorkspace() + QStringLiteral("/data/packages");
    QList<QVariantMap> requests;
    for (const QString& name : names) {
        answer[QStringLiteral("statusIndex")] = name;
        QVariantMap request { { kOwner, ctx.value(kOwner) }, { kObjId, ctx.value(kObjId) },
            { QStringLiteral("publicKey"), ctx.value(QStringLiteral("key")) }, { kName, name },
            { QStringLiteral("statusIndex"), name } };
        if (!Utils::isSafePathComponent(name)) {
            refusal = PackageFiles::invalidNameText();
            break;
        }
        const QByteArray content = StorageInterface::valuePart(store->get(Utils::envelopeKey(ctx, name).toLatin1()));
        if (content.isEmpty()) {
            refusal = tr("Data is empty");
            break;
        }
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(content, &error);
        if (error.error != QJsonParseError::NoError) {
            // Not JSON: queued without documents; the plugin's refusal answers for it.
            answer[QStringLiteral("data")] = QString::fromUtf8(content);
        } else if (document.isObject()) {
            const QJsonObject object = document.object();
            const QVariantList files = object.value(kFiles).toArray().toVariantList();
            if (!files.isEmpty()) {
                refusal = documentFault(files);
                if (!refusal.isEmpty())
                    break;
                request[kFiles] = files;
            }
            if (object.contains(QStringLiteral("data")))
                request[QStringLiteral("data")] = QString::fromUtf8(content);
        }
        if (request.contains(QStringLiteral("data"))) {
            // Never seal an envelope without its form data.
            const QString dataFile = writeFormData(content);
            if (dataFile.isEmpty()) {
                refusal = tr("The form data could not be written to a temporary file");
                break;
            }
            QStringList paths { dataFile };
            const QString readme = Utils::resourcePath(QStringLiteral("config/README.txt"));
            if (QFileInfo::exists(readme))
                paths << QFileInfo(readme).absoluteFilePath();
            else
                qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                                << "config/README.txt not found";
            QVariantList files = request.value(kFiles).toList();
            files.append(QVariantMap { { kName, QString(name + QStringLiteral(".rhs")) },
                { QStringLiteral("category"), QStringLiteral("harga") }, { kPaths, paths } });
            request[kFiles] = files;
            request[QStringLiteral("removeAfterEncryption")] = false;
            request[kDataFilePath] = dataFile;
        }
        request[QStringLiteral("resultDirPath")] = packages;
        request[QStringLiteral("filename")] = fileNameFromCtx(request, QStringLiteral(".rhs"));
        request[kUuid] = uuid;
        const QString tempDir
            = packages + QStringLiteral("/extracted/") + text(ctx, kOwner) + QLatin1Char('/') + text(ctx, kObjId);
        Utils::removeRecursively(tempDir);
        request[QStringLiteral("tempDirPath")] = tempDir;
        copyPassedKeys(ctx, request);
        requests.append(request);
    }
    if (!refusal.isEmpty()) {
        // A refused request leaves nothing behind: no queued envelope, no form data file.
        removeFormData(requests);
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "refused:" << refusal;
        emit packed(refused(answer, refusal));
        return;
    }
    for (const QVariantMap& request : qAsConst(requests))
        addTaskData(uuid, request);
    {
        Lock lock(m_taskLock);
        m_packQueue.append(requests);
    }
    qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                    << "queued" << requests.size();
}

void Core::onCategoryEncrypt(QVariantMap ctx)
{
    const QString uuid = QUuid::createUuid().toString();
    const QVariantMap category = ctx.value(QStringLiteral("categoryData")).toMap();
    QVariantMap request { { QStringLiteral("resultDirPath"),
                              QString(userWorkspace() + QStringLiteral("/data/packages")) },
        { QStringLiteral("publicKey"), ctx.value(QStringLiteral("key")) }, { kOwner, ctx.value(kOwner) },
        { kObjId, ctx.value(kObjId) }, { kUuid, uuid },
        { kName, QString(text(ctx, QStringLiteral("type")) + QStringLiteral("}-{") + text(category, kName)) },
        { QStringLiteral("index"), category.value(QStringLiteral("index")).toInt() },
        { kFiles, QVariantList { category } } };
    const QString filename = fileNameFromCtx(request, QStringLiteral(".rhs"));
    request[QStringLiteral("filename")] = filename;
    if (!hasSafeNames(ctx, { kOwner, kObjId, QStringLiteral("type") }) || !hasSafeNames(category, { kName })
        || !Utils::isSafePathComponent(filename)) {
        emit packed(refused({ { kUuid, uuid } }, PackageFiles::invalidNameText()));
        return;
    }
    if (category.value(kPaths).toList().isEmpty()) {
        // No documents left in the category: its package is withdrawn.
        QFile::remove(text(request, QStringLiteral("resultDirPath")) + QLatin1Char('/') + filename);
        return;
    }
    registerTask(uuid, 1, { text(request, kName) });
    addTaskData(uuid, request);
    {
        Lock lock(m_taskLock);
        m_packQueue.append(request);
    }
    packStart();
}

void Core::onEnvelopeEncryptionCheck(QVariantMap ctx)
{
    auto* task = new EnvelopeEncryptionCheckTask(ctx, this);
    connect(task, &EnvelopeEncryptionCheckTask::packChecked, this, &Core::packChecked, Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(task);
}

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
        qCDebug(lcCore) << "Core::packing()" << text(request, kName) << "failed to be submitted";
        failPackage(request, pluginRefusalText(tr("The pack plugin refused the request")));
    }
}

void Core::failPackage(QVariantMap request, const QString& message)
{
    request[kErrorMessage] = message;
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
    qCDebug(lcCore) << "Core::onPackFinished()" << text(ctx, kName) << status;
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
    m_pluginRefusal = text(ctx, kErrorMessage);
}

QString Core::pluginRefusalText(const QString& fallback)
{
    return m_pluginRefusal.isEmpty() ? fallback : m_pluginRefusal;
}
