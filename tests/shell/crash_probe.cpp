#include "CrashHandler.h"

#include <QCoreApplication>

#include <csignal>

// Installs the crash handler the way the program does, then dies of the signal named on
// the command line (default SIGSEGV).
int main(int argc, char* argv[])
{
    if (!CrashHandler::install(CrashHandler::dumpFolder()))
        return 3;
    QCoreApplication app(argc, argv);
    const int signalNumber = argc > 1 ? QByteArray(argv[1]).toInt() : SIGSEGV;
    raise(signalNumber);
    return 0;
}
