/*
 * Receives pack and unpack requests as context maps, checks them, builds a DuvezAPI engine for
 * each, wraps it in a Task and starts the task on the global QThreadPool. runningTasks, keyed by
 * the request's "filename", holds each task from its start until its finished notice, so a second
 * request for the same name is turned away. A task's started and updated signals are forwarded to
 * the plugin's own. Its finished signal goes through onPackFinished or onUnpackFinished, which
 * remove and delete the task before passing the result on. Every refusal is both returned and
 * reported through finished with false.
 */
#include "PackPlugin.h"

#include "ContentCipher.h"
#include "DuvezAPI.h"
#include "EngineSealRequest.h"
#include "PackLogging.h"
#include "Settings.h"
#include "Task.h"
#include "Utils.h"
#include "pipeline/ExpansionGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

namespace {
const QString FileName = QStringLiteral("filename");
const QString ErrorMessage = QStringLiteral("errorMessage");
// Names of categories other than the price envelope are shortened past this length.
constexpr int MaxNameLength = 100;

// The controller passes its thread setting as "threads"; 0 or none uses every core of the
// machine, 1 the one-thread path.
int threadsOf(const QVariantMap& ctx)
{
    // Negative values are clamped to 0, and a missing or non-numeric value converts to 0.
    return qMax(0, ctx.value(QStringLiteral("threads")).toInt());
}
} // namespace

PackPlugin::PackPlugin(QObject* parent)
    : PackInterface(parent)
{
    // The limit is set once on ExpansionGuard, when the plugin is created, from the settings.
    ExpansionGuard::setCategoryLimit(Settings::categoryExpansionLimit());
}

// Running tasks are left to finish on the pool; the map only refers to them.
PackPlugin::~PackPlugin() = default;

QString PackPlugin::name() const
{
    return QStringLiteral("PackPlugin");
}

QString PackPlugin::title() const
{
    return QStringLiteral("PackPlugin");
}

QString PackPlugin::version() const
{
    return QStringLiteral("1.0");
}

void PackPlugin::configure(const QVariant& options)
{
    Q_UNUSED(options)
}

// The context is a copy, so the message goes only into the map sent with finished. An empty
// message leaves errorMessage out.
bool PackPlugin::refuse(QVariantMap ctx, const QString& message)
{
    if (!message.isEmpty())
        ctx.insert(ErrorMessage, message);
    emit finished(ctx, false);
    return false;
}

bool PackPlugin::pack(QVariantMap ctx)
{
    const QString filename = ctx.value(FileName).toString();
    // A request is refused while another with the same file name is still in runningTasks; the
    // running one is left untouched.
    if (runningTasks.contains(filename))
        return refuse(ctx, QStringLiteral("Berkas sudah dalam proses."));
    const QString publicKey = ctx.value(QStringLiteral("publicKey")).toString();
    const QString folder = ctx.value(QStringLiteral("resultDirPath")).toString();
    const QVariantList files = ctx.value(QStringLiteral("files")).toList();
    if (files.isEmpty())
        return refuse(ctx, QStringLiteral("Tidak ada berkas untuk dienkripsi."));
    // The package is written exactly into the result folder, never beside or above it.
    if (!Utils::isSafePathComponent(filename))
        return refuse(ctx, QStringLiteral("Nama berkas tidak valid."));
    if (folder.isEmpty())
        return refuse(ctx, QStringLiteral("Gagal membuat direktori."));
    // An existing package at the result path stays until the new one is complete and
    // checked; the engine replaces it then.
    const QString resultPath = folder + QDir::separator() + filename;

    QVector<EngineSealRequest::Category> categories;
    for (int i = 0; i < files.size(); ++i) {
        const QVariantMap item = files.at(i).toMap();
        QString name = item.value(QStringLiteral("name")).toString();
        const QString category = item.value(QStringLiteral("category")).toString();
        // A name longer than MaxNameLength outside category "harga" is replaced by the category,
        // first letter title-cased, and the item's 1-based position. For example, an item at index
        // 2 in category "teknis" becomes "Syarat Teknis 3". A name of exactly 100 characters is
        // kept.
        if (name.size() > MaxNameLength && category != QLatin1String("harga")) {
            QString title = category;
            if (!title.isEmpty())
                title[0] = title.at(0).toTitleCase();
            name = QStringLiteral("Syarat %1 %2").arg(title).arg(i + 1);
        }
        categories.append({ name, item.value(QStringLiteral("paths")).toStringList() });
    }
    QString refusal;
    // build returns null with a reason in refusal when the request cannot be sealed, and that
    // reason becomes the errorMessage.
    std::unique_ptr<DuvezAPI> engine = EngineSealRequest::build(publicKey, categories, resultPath, &refusal);
    if (!engine)
        return refuse(ctx, refusal);
    engine->setThreadCount(threadsOf(ctx));
    // resultPath is added so the context carried by the task's signals names the package path.
    ctx.insert(QStringLiteral("resultDirPath"), folder);
    ctx.insert(QStringLiteral("resultPath"), resultPath);

    // Ownership of the engine passes to the Task, which parents it. The task is registered before
    // it starts, so a repeated request is already refused.
    auto* task = new Task(ctx, engine.release(), this);
    runningTasks.insert(filename, task);
    connect(task, &Task::started, this, &PackPlugin::packStarted);
    connect(task, &Task::updated, this, &PackPlugin::packUpdated);
    connect(task, &Task::finished, this, &PackPlugin::onPackFinished);
    QThreadPool::globalInstance()->start(task);
    return true;
}

bool PackPlugin::unpack(QVariantMap ctx)
{
    const QString filename = ctx.value(FileName).toString();
    if (runningTasks.contains(filename))
        return refuse(ctx, QStringLiteral("Berkas sudah dalam proses."));
    const QString privateKey = ctx.value(QStringLiteral("privateKey")).toString();
    const QString source = ctx.value(QStringLiteral("sourcePath")).toString();
    const QString folder = ctx.value(QStringLiteral("resultDirPath")).toString();
    // Unlike pack, this path creates the result folder, including any missing parents.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return refuse(ctx, QStringLiteral("Gagal membuat direktori."));
    auto* engine = new DuvezAPI(DuvezAPI::Opening);
    // A key the engine rejects ends the request with no errorMessage. The engine is deleted here
    // because no Task has taken it yet.
    if (engine->setKey(privateKey) != 0) {
        delete engine;
        return refuse(ctx, QString());
    }
    engine->setSourceFile(source);
    engine->setOutputDir(folder);
    engine->setThreadCount(threadsOf(ctx));

    auto* task = new Task(ctx, engine, this);
    runningTasks.insert(filename, task);
    connect(task, &Task::started, this, &PackPlugin::unpackStarted);
    connect(task, &Task::updated, this, &PackPlugin::unpackUpdated);
    connect(task, &Task::finished, this, &PackPlugin::onUnpackFinished);
    QThreadPool::globalInstance()->start(task);
    return true;
}

bool PackPlugin::isBusy() const
{
    return false;
}

// Seals the text at once, on the caller's thread, with the passphrase from the settings.
QVariantMap PackPlugin::encryptContent(QString content)
{
    return ContentCipher::seal(content, Settings::contentPassphrase());
}

// Removes the task by the context's file name and waits for its worker to leave run() before
// deleting it, because the finished notice alone does not prove run() has returned. An unknown
// name gives null and nothing is deleted.
Task* PackPlugin::takeTask(const QVariantMap& ctx)
{
    Task* task = runningTasks.take(ctx.value(FileName).toString());
    if (task) {
        task->waitUntilLeft();
        delete task;
    }
    return task;
}

void PackPlugin::onPackFinished(QVariantMap ctx, bool status)
{
    takeTask(ctx);
    emit packFinished(ctx, status);
}

void PackPlugin::onUnpackFinished(QVariantMap ctx, bool status)
{
    takeTask(ctx);
    emit unpackFinished(ctx, status);
}

// Looks for the path one level above the application's folder first, then inside it. When neither
// exists, the path is returned as given.
QString PackPlugin::adjustPath(QString path)
{
    const QString app = QCoreApplication::applicationDirPath();
    const QString above = QStringLiteral("%1/../%2").arg(app, path);
    if (QFileInfo::exists(above))
        return above;
    const QString inside = QStringLiteral("%1/%2").arg(app, path);
    if (QFileInfo::exists(inside))
        return inside;
    return path;
}

void PackPlugin::onCleanup()
{
}
