#include "Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString Installation::markerName()
{
    return QStringLiteral("quelto.installed");
}

bool Installation::isInstalled()
{
    return QFileInfo(QDir(QCoreApplication::applicationDirPath()).filePath(markerName())).isFile();
}

QString Installation::userDataFolder()
{
    // The generic location rather than the per-application one, so the folder does not
    // depend on how the program was named when it was started.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quelto");
}

bool Installation::enterDataFolder(QString& problem)
{
    if (!isInstalled())
        return true;
    const QString folder = userDataFolder();
    if (!QDir().mkpath(folder)) {
        problem = QStringLiteral("cannot create the data folder %1").arg(folder);
        return false;
    }
    if (!QDir::setCurrent(folder)) {
        problem = QStringLiteral("cannot enter the data folder %1").arg(folder);
        return false;
    }
    return true;
}

QString Installation::defaultWorkspace()
{
    return isInstalled() ? userDataFolder() : QCoreApplication::applicationDirPath();
}
