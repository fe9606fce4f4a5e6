#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTextStream>

class ProgressBar;

// Where a command writes: normal output, messages, and whether progress is shown.
struct CommandIo {
    QTextStream& out;
    QTextStream& err;
    // A progress bar on a terminal; null when there is none or --quiet was given.
    ProgressBar* progress = nullptr;
};

// quelto-pack's own messages for the person, translated under the context "QueltoPack":
// PackText::tr("...") at the call, so the translation tools find them. The engine's fixed
// Indonesian messages are printed as they are.
class PackText {
    Q_DECLARE_TR_FUNCTIONS(QueltoPack)
};

// Exit statuses of quelto-pack.
enum ExitStatus { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// One subcommand of quelto-pack.
class Command {
public:
    virtual ~Command() = default;
    virtual QString name() const = 0;
    virtual QString summary() const = 0;
    // The usage line after "quelto-pack NAME".
    virtual QString usage() const = 0;
    // args: the arguments after the command name.
    virtual int run(const QStringList& args, CommandIo& io) = 0;
};
