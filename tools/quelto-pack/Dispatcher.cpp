/*
 * Top-level entry of the tool. A first parser reads only the general options and the command name.
 * The matching command's run then receives those options again, put in front of its own arguments.
 * A ProgressBar lives on the stack for one command run and is handed on through CommandIo only
 * when showProgress is set and quiet is not. help lists the commands in the order the constructor
 * registers them.
 */
#include "Dispatcher.h"

#include "CommandSupport.h"
#include "InspectCommand.h"
#include "KeygenCommand.h"
#include "OpenCommand.h"
#include "ProgressBar.h"
#include "SealCommand.h"
#include "Settings.h"
#include "VerifyCommand.h"

#include <QCommandLineParser>

Dispatcher::Dispatcher()
{
    // The order here is the order shown in help and the order tried by runCommand, which takes the
    // first command whose name matches.
    m_commands.emplace_back(new KeygenCommand);
    m_commands.emplace_back(new SealCommand);
    m_commands.emplace_back(new OpenCommand);
    m_commands.emplace_back(new InspectCommand);
    m_commands.emplace_back(new VerifyCommand);
}

Dispatcher::~Dispatcher() = default;

void Dispatcher::help(QTextStream& out) const
{
    out << PackText::tr("Usage: quelto-pack COMMAND [OPTIONS]") << "\n\n"
        << PackText::tr("Seals documents into packages that only a tender's private key opens, and opens,\n"
                        "inspects and verifies such packages.")
        << "\n\n"
        << PackText::tr("Commands:") << '\n';
    // leftJustified(9) pads each name into a column; a longer name is not cut, it only pushes its
    // summary to the right.
    for (const auto& c : m_commands)
        out << "  " << c->name().leftJustified(9) << c->summary() << '\n';
    out << '\n' << PackText::tr("Usage of each command:") << '\n';
    for (const auto& c : m_commands)
        out << "  quelto-pack " << c->name() << ' ' << c->usage() << '\n';
    out << '\n'
        << PackText::tr("Options of every command, before or after the command's name:") << '\n'
        << "  -q, --quiet    " << PackText::tr("no progress, no messages but errors") << '\n'
        << "  --threads N    " << PackText::tr("threads for compressing and the cipher (default: every core)") << '\n'
        << "  -h, --help     " << PackText::tr("show this text (after a command: that command's usage)") << '\n'
        << "  --version      " << PackText::tr("show the version") << "\n\n"
        << PackText::tr("Exit status: 0 success, 1 the operation failed, 2 wrong usage.") << '\n';
}

int Dispatcher::run(const QStringList& args, QTextStream& out, QTextStream& err, bool showProgress)
{
    // The options of every command may come before the command too; they are handed on to
    // the command, whose own parser reads them. Everything after the command's name is the
    // command's.
    QCommandLineParser parser;
    // The first positional argument, the command name, ends option parsing here. For example, with
    // "seal --key k", --key stays for the seal command instead of failing as an unknown option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // The descriptions are empty because help() writes its own option text.
    parser.addOption({ { QStringLiteral("h"), QStringLiteral("help") }, QString() });
    parser.addOption({ QStringLiteral("version"), QString() });
    parser.addOption({ { QStringLiteral("q"), QStringLiteral("quiet") }, QString() });
    parser.addOption({ QStringLiteral("threads"), QString(), QStringLiteral("N") });
    // Only options before the command name can fail here; e.g. "quelto-pack --bits 2048 keygen" is
    // rejected because --bits belongs to keygen alone.
    if (!parser.parse(QStringList { QStringLiteral("quelto-pack") } + args)) {
        err << "quelto-pack: " << parser.errorText() << " See quelto-pack --help.\n";
        return ExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        help(out);
        return ExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        out << "quelto-pack " << Settings::version() << '\n';
        return ExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    // With no command name, the full help goes to the error stream and the status is a usage
    // error.
    if (positional.isEmpty()) {
        help(err);
        return ExitUsage;
    }
    // The general options are rebuilt in long form and put before the command's arguments. For
    // example, "quelto-pack -q --threads 2 verify p.pkg" runs verify with "--quiet --threads 2
    // p.pkg".
    QStringList general;
    if (parser.isSet(QStringLiteral("quiet")))
        general << QStringLiteral("--quiet");
    if (parser.isSet(QStringLiteral("threads")))
        general << QStringLiteral("--threads") << parser.value(QStringLiteral("threads"));
    return runCommand(positional.first(), general + positional.mid(1), out, err, showProgress);
}

int Dispatcher::runCommand(
    const QString& name, const QStringList& rest, QTextStream& out, QTextStream& err, bool showProgress)
{
    for (const auto& c : m_commands) {
        if (c->name() != name)
            continue;
        // Only the arguments before "--" are scanned. When there is no "--", indexOf gives -1 and
        // mid(0, -1) keeps the whole list, so a path named "--help" after "--" is not taken as the
        // option.
        const QStringList options = rest.mid(0, rest.indexOf(QStringLiteral("--")));
        // Help is answered here, before the command's parser runs, so the usage still prints even
        // when the command's required arguments are missing.
        if (options.contains(QStringLiteral("--help")) || options.contains(QStringLiteral("-h"))) {
            out << c->summary() << "\nUsage: quelto-pack " << c->name() << ' ' << c->usage()
                << "\nOptions of every command: -q, --quiet; --threads N (see quelto-pack --help).\n";
            return ExitOk;
        }
        // A -q or --quiet given after the command name counts too, and the engine logging is
        // narrowed before the command builds its engine.
        const bool quiet = options.contains(QStringLiteral("--quiet")) || options.contains(QStringLiteral("-q"));
        if (quiet)
            CommandSupport::setEngineLogging(true);
        // The bar always exists, even when it is not handed on; finish below only writes when
        // something was drawn, which also closes a line left open by a command that returned
        // early.
        ProgressBar bar(err);
        CommandIo io { out, err, showProgress && !quiet ? &bar : nullptr };
        const int status = c->run(rest, io);
        bar.finish();
        // Both streams are flushed before the status is returned, so everything written reaches
        // the terminal before the program exits.
        out.flush();
        err.flush();
        return status;
    }
    // Reached when no registered name matches, e.g. "quelto-pack sign"; this is a usage error, not
    // a failed operation.
    err << "quelto-pack: " << PackText::tr("unknown command \"%1\"; see quelto-pack --help").arg(name) << '\n';
    return ExitUsage;
}
