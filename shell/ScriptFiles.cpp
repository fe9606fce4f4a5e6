#include "ShellUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QWebFrame>

// Kept apart from the other helpers: it needs the web engine, which the plugins and the
// command-line tool do not link.
bool ShellUtils::evaluateScriptFile(const QString& name, const QString& baseFolder, QWebFrame* frame)
{
    QString fileName;
    if (!name.isEmpty()) {
        fileName = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!QFileInfo::exists(fileName))
            fileName = baseFolder + QLatin1Char('/') + fileName;
    }
    const QString script = readScript(fileName, QString(), utf8Codec());
    if (script.isEmpty() || !frame)
        return false;
    frame->evaluateJavaScript(script);
    return true;
}
