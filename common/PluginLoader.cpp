/*
 * Finds and loads the plugin of a requested kind from the program's plugins/bin folder.
 * pluginFolder maps the program folder to that folder, treating a debug or release folder as its
 * parent. load then tries each library in directory order: it reads the IID from the metadata
 * first and instantiates only libraries that declare one of the three known interfaces. The first
 * instance that casts to the requested interface is returned; otherwise the result is null.
 * Utils::loadPlugin is the shortcut that uses the running program's folder.
 */
#include "PluginLoader.h"

#include "DownloadInterface.h"
#include "PackInterface.h"
#include "UploadInterface.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPluginLoader>

Q_LOGGING_CATEGORY(lcPlugins, "quelto.plugins")

namespace {

// Only libraries that declare one of our interfaces are loaded at all; anything else in
// the folder is never opened as code.
bool declaresKnownInterface(const QPluginLoader& loader)
{
    const QString iid = loader.metaData().value(QStringLiteral("IID")).toString();
    return iid == QLatin1String(PackInterface_iid) || iid == QLatin1String(DownloadInterface_iid)
        || iid == QLatin1String(UploadInterface_iid);
}

} // namespace

QString PluginLoader::pluginFolder(const QString& programFolder)
{
    QDir dir(programFolder);
    // Compared in lowercase, so "/app/Release" also leads to "/app/plugins/bin".
    const QString name = dir.dirName().toLower();
    if (name == QLatin1String("debug") || name == QLatin1String("release"))
        dir.cdUp();
    dir.cd(QStringLiteral("plugins/bin"));
    return dir.absolutePath();
}

QObject* PluginLoader::load(PluginKind kind, const QString& programFolder)
{
    const QDir dir(pluginFolder(programFolder));
    // The listing is unsorted, so when two libraries offer the same kind, which one wins depends
    // on directory order.
    const QStringList files = dir.entryList(QDir::Files, QDir::Unsorted);
    for (const QString& file : files) {
        QPluginLoader loader(dir.absoluteFilePath(file));
        if (!declaresKnownInterface(loader))
            continue;
        // Loads the library. A library that fails to load yields null and is skipped.
        QObject* plugin = loader.instance();
        if (!plugin)
            continue;
        auto* pack = qobject_cast<PackInterface*>(plugin);
        qCDebug(lcPlugins) << "Packing " << pack << (kind == PluginKind::Pack);
        // A plugin of another kind is not returned, and the scan continues with the next file.
        if (pack && kind == PluginKind::Pack)
            return plugin;
        auto* download = qobject_cast<DownloadInterface*>(plugin);
        qCDebug(lcPlugins) << "download " << download << (kind == PluginKind::Download);
        if (download && kind == PluginKind::Download)
            return plugin;
        auto* upload = qobject_cast<UploadInterface*>(plugin);
        qCDebug(lcPlugins) << "upload " << upload << (kind == PluginKind::Upload);
        if (upload && kind == PluginKind::Upload)
            return plugin;
    }
    return nullptr;
}

QObject* Utils::loadPlugin(PluginKind kind)
{
    return PluginLoader::load(kind, QCoreApplication::applicationDirPath());
}
