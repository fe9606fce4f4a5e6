#pragma once

#include <QString>

// Writes a crash report file when the program dies of a fatal signal, then tells the user
// where it is. Installed first thing in main, so crashes while the window is still being
// built are reported too.
class CrashHandler {
public:
    // The folder named by TEMP, else the system's temporary folder, else ".".
    static QString dumpFolder();
    // Prepares everything the handler needs (paths, message, a fresh id) and installs it
    // for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. Returns false when it could not.
    static bool install(const QString& folder);
    // The text shown before the report's path.
    static QString crashMessage();
};
