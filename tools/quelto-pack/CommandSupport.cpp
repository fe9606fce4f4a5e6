/*
 * Helpers that every subcommand calls in turn. parse adds the shared --quiet and --threads options
 * to the command's own parser and reports any error together with the usage line. readKeyFile
 * loads a key text. runEngine drives a configured engine: it forwards the engine's updated signal
 * to the progress bar and turns its finished signal into an exit status. setEngineLogging narrows
 * the engine's log categories and is called by the dispatcher before a command runs.
 */
#include "CommandSupport.h"

#include "DuvezAPI.h"
#include "ProgressBar.h"

#include <QFile>
#include <QLoggingCategory>

namespace CommandSupport {

bool parse(QCommandLineParser& parser, const Command& command, const QStringList& args, CommandIo& io)
{
    // The command has already added its own options to this parser, so these two join them;
    // "quelto-pack" is put in front at the parse call because QCommandLineParser takes the first
    // element as the program name and skips it.
    parser.addOption(QCommandLineOption(
        { QStringLiteral("q"), QStringLiteral("quiet") }, PackText::tr("No progress and no messages but errors.")));
    parser.addOption({ QStringLiteral("threads"),
        PackText::tr("Threads for compressing and the cipher: 1 for one, default every core."), QStringLiteral("N") });
    if (parser.parse(QStringList { QStringLiteral("quelto-pack") } + args)) {
        // A --threads value that parses as text but is not usable, e.g. "--threads 0" or
        // "--threads two", comes back as -1 and is refused here as a usage error before any engine
        // is built.
        if (threadCount(parser) >= 0)
            return true;
        io.err << "quelto-pack " << command.name() << ": "
               << PackText::tr("--threads needs a whole number of 1 or more") << '\n';
        return false;
    }
    io.err << "quelto-pack " << command.name() << ": " << parser.errorText() << '\n'
           << PackText::tr("Usage:") << " quelto-pack " << command.name() << ' ' << command.usage() << '\n';
    return false;
}

int threadCount(const QCommandLineParser& parser)
{
    if (!parser.isSet(QStringLiteral("threads")))
        return 0;
    bool ok = false;
    const int n = parser.value(QStringLiteral("threads")).toInt(&ok);
    // Example: "4" gives 4, while "0", "-2" and "x" all give -1, which keeps 0 free to mean that
    // the option was not given.
    return ok && n >= 1 ? n : -1;
}

bool isQuiet(const QCommandLineParser& parser)
{
    return parser.isSet(QStringLiteral("quiet"));
}

bool readKeyFile(const QString& path, QString& keyText, CommandIo& io)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        io.err << "quelto-pack: " << PackText::tr("cannot read key file %1: %2").arg(path, file.errorString()) << '\n';
        return false;
    }
    // The bytes are taken as Latin-1 and trimmed, so the newline that keygen writes after the key
    // is not part of the key; an empty file still counts as a successful read, with empty text.
    keyText = QString::fromLatin1(file.readAll()).trimmed();
    return true;
}

int runEngine(DuvezAPI& engine, const QVariantMap& ctx, CommandIo& io)
{
    QVariantMap result;
    bool ok = false;
    // Direct connections run both handlers at emit time on the emitting thread. result and ok are
    // read right after execute returns, so finished is expected to have fired by then; if it has
    // not, ok stays false.
    QObject::connect(
        &engine, &DuvezAPI::updated, &engine,
        [&io](const QVariantMap& update) {
            if (io.progress)
                io.progress->show(
                    update.value(QStringLiteral("progress")).toInt(), update.value(QStringLiteral("phase")).toString());
        },
        Qt::DirectConnection);
    QObject::connect(
        &engine, &DuvezAPI::finished, &engine,
        [&](const QVariantMap& map, bool status) {
            result = map;
            ok = status;
        },
        Qt::DirectConnection);
    engine.execute(ctx);
    // Ends the bar's line so that the error or summary written next starts on a line of its own.
    if (io.progress)
        io.progress->finish();
    if (!ok) {
        io.err << "quelto-pack: " << result.value(QStringLiteral("errorMessage")).toString() << ' '
               << PackText::tr("(code %1)").arg(result.value(QStringLiteral("lastErrorCode")).toInt()) << '\n';
        return ExitFailed;
    }
    return ExitOk;
}

void setEngineLogging(bool quiet)
{
    // With quiet, the info lines are also turned off; otherwise only the debug lines are. Each
    // call replaces the rules set by the previous call.
    QLoggingCategory::setFilterRules(quiet ? QStringLiteral("quelto.pack.debug=false\nquelto.pack.info=false")
                                           : QStringLiteral("quelto.pack.debug=false"));
}

} // namespace CommandSupport
