// A program that fetches one file through the download plugin and exits: the test kills it
// in the middle of a transfer and starts it again, as a user's program would be.
// Usage: fetch_child URL TARGET. Prints "finished true|false" and the error message.

#include "DownloadInterface.h"
#include "PluginLoader.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    auto* download
        = qobject_cast<DownloadInterface*>(PluginLoader::load(PluginKind::Download, app.applicationDirPath()));
    if (!download)
        return 3;
    QString errorMessage;
    QObject::connect(download, &DownloadInterface::downloadError, [&errorMessage](const QVariantMap& ctx) {
        errorMessage = ctx.value(QStringLiteral("errorMessage")).toString();
    });
    QObject::connect(download, &DownloadInterface::downloadFinished, [&](const QVariantMap& ctx) {
        const bool success = ctx.value(QStringLiteral("success")).toBool();
        QTextStream(stdout) << "finished " << (success ? "true" : "false") << '\n' << errorMessage << '\n';
        app.exit(success ? 0 : 1);
    });
    download->append({ { QStringLiteral("url"), args.at(1) }, { QStringLiteral("filePath"), args.at(2) } });
    return app.exec();
}
