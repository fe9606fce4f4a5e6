#pragma once

#include "Command.h"

#include <memory>
#include <vector>

// quelto-pack's entry: picks the command named by the first argument and runs it.
class Dispatcher {
public:
    Dispatcher();
    ~Dispatcher();

    // args without the program name. showProgress: draw a bar on err (a terminal).
    int run(const QStringList& args, QTextStream& out, QTextStream& err, bool showProgress);

private:
    void help(QTextStream& out) const;

    std::vector<std::unique_ptr<Command>> m_commands;
};
