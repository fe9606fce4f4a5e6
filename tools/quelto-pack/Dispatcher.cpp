#include "Dispatcher.h"

#include "InspectCommand.h"
#include "KeygenCommand.h"
#include "OpenCommand.h"
#include "ProgressBar.h"
#include "SealCommand.h"
#include "Settings.h"
#include "VerifyCommand.h"

Dispatcher::Dispatcher()
{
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
    for (const auto& c : m_commands)
        out << "  " << c->name().leftJustified(9) << c->summary() << '\n';
    out << '\n' << PackText::tr("Usage of each command:") << '\n';
    for (const auto& c : m_commands)
        out << "  quelto-pack " << c->name() << ' ' << c->usage() << '\n';
    out << '\n'
        << PackText::tr("Options of every command: --quiet (no progress, no messages but errors).") << '\n'
        << "  --help     " << PackText::tr("show this text") << "\n  --version  " << PackText::tr("show the version")
        << "\n\n"
        << PackText::tr("Exit status: 0 success, 1 the operation failed, 2 wrong usage.") << '\n';
}

int Dispatcher::run(const QStringList& args, QTextStream& out, QTextStream& err, bool showProgress)
{
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        help(args.isEmpty() ? err : out);
        return args.isEmpty() ? ExitUsage : ExitOk;
    }
    if (args.first() == QLatin1String("--version")) {
        out << "quelto-pack " << Settings::version() << '\n';
        return ExitOk;
    }
    for (const auto& c : m_commands) {
        if (c->name() != args.first())
            continue;
        const QStringList rest = args.mid(1);
        const bool quiet = rest.contains(QStringLiteral("--quiet")) || rest.contains(QStringLiteral("-q"));
        ProgressBar bar(err);
        CommandIo io { out, err, showProgress && !quiet ? &bar : nullptr };
        const int status = c->run(rest, io);
        bar.finish();
        out.flush();
        err.flush();
        return status;
    }
    err << "quelto-pack: " << PackText::tr("unknown command \"%1\"; see quelto-pack --help").arg(args.first()) << '\n';
    return ExitUsage;
}
