#pragma once

#include <QStringList>

// The program's command line: --help and --version, answered like the other programs on the
// system, and a refusal of anything it does not know. Qt's own options (-platform, -style,
// ...) are taken out by the application object before the check.
namespace CommandLine {

// Exit statuses of the program.
enum Status { Ok = 0, CannotStart = 1, Usage = 2 };

// Answers --help or --version before any display is needed; -1 when the program should
// start, otherwise the exit status.
int answerEarly(int argc, char* argv[]);

// With the application's arguments after Qt took its own: -1 when the program should start,
// otherwise the exit status after saying what is wrong on the error stream.
int check(const QStringList& arguments);

} // namespace CommandLine
