#include "CommandSupport.h"

#include "DuvezAPI.h"
#include "ProgressBar.h"

#include <QFile>

namespace CommandSupport {

bool parse(QCommandLineParser& parser, const Command& command, const QStringList& args, CommandIo& io)
{
    parser.addOption(QCommandLineOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                        QStringLiteral("No progress and no messages but errors.")));
    if (parser.parse(QStringList{QStringLiteral("quelto-pack")} + args))
        return true;
    io.err << "quelto-pack " << command.name() << ": " << parser.errorText() << '\n'
           << "Usage: quelto-pack " << command.name() << ' ' << command.usage() << '\n';
    return false;
}

bool isQuiet(const QCommandLineParser& parser)
{
    return parser.isSet(QStringLiteral("quiet"));
}

bool readKeyFile(const QString& path, QString& keyText, CommandIo& io)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        io.err << "quelto-pack: cannot read key file " << path << ": " << file.errorString() << '\n';
        return false;
    }
    keyText = QString::fromLatin1(file.readAll()).trimmed();
    return true;
}

int runEngine(DuvezAPI& engine, const QVariantMap& ctx, CommandIo& io)
{
    QVariantMap result;
    bool ok = false;
    QObject::connect(&engine, &DuvezAPI::updated, &engine, [&io](const QVariantMap& update) {
        if (io.progress)
            io.progress->show(update.value(QStringLiteral("progress")).toInt(),
                              update.value(QStringLiteral("phase")).toString());
    }, Qt::DirectConnection);
    QObject::connect(&engine, &DuvezAPI::finished, &engine, [&](const QVariantMap& map, bool status) {
        result = map;
        ok = status;
    }, Qt::DirectConnection);
    engine.execute(ctx);
    if (io.progress)
        io.progress->finish();
    if (!ok) {
        io.err << "quelto-pack: " << result.value(QStringLiteral("errorMessage")).toString() << " (code "
               << result.value(QStringLiteral("lastErrorCode")).toInt() << ")\n";
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace CommandSupport
