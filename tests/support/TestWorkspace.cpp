/*
 * Wraps a QTemporaryDir named from a pattern with a random suffix in the system temp folder, so
 * that tests can resolve, write, create and read paths below it. The folder is removed with its
 * contents when the object is destroyed.
 */
#include "TestWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestWorkspace::TestWorkspace()
    : m_dir(QDir::tempPath() + QStringLiteral("/quelto-test-XXXXXX"))
{
}

QString TestWorkspace::filePath(const QString& relative) const
{
    return m_dir.filePath(relative);
}

QString TestWorkspace::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString path = filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open and a short write both return an empty string, so callers can check the result
    // with isEmpty().
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QString TestWorkspace::makeDir(const QString& relative) const
{
    const QString path = filePath(relative);
    return QDir().mkpath(path) ? path : QString();
}

QByteArray TestWorkspace::readFile(const QString& relative) const
{
    QFile file(filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
