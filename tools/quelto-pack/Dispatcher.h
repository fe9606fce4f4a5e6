#pragma once

#include "Command.h"

#include <memory>
#include <vector>

// quelto-pack's entry: reads the options before the command, picks the command named by the
// first other argument and runs it.
class Dispatcher {
public:
    Dispatcher();
    ~Dispatcher();

    // args without the program name. showProgress: draw a bar on err (a terminal).
    int run(const QStringList& args, QTextStream& out, QTextStream& err, bool showProgress);

private:
    void help(QTextStream& out) const;
    // rest: the general options given before the command, then the arguments after it.
    int runCommand(const QString& name, const QStringList& rest, QTextStream& out, QTextStream& err, bool showProgress);

    std::vector<std::unique_ptr<Command>> m_commands;
};
