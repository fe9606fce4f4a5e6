#pragma once

#include "Utils.h"

class QWebFrame;

// The helpers of Utils that need the browser or the crash handler: they live here, in the
// program's shell, so that the plugins and the command-line tool link Utils without them.
class ShellUtils : public Utils {
public:
    // Reads a script file (relative to the working folder, else to baseFolder) and runs it
    // in the frame. GUI thread only.
    static bool evaluateScriptFile(const QString& name, const QString& baseFolder, QWebFrame* frame);

    // Crash callback: tells the user where the crash report of a dying process is. Called
    // from the fatal-signal handler, so it only writes to the standard error stream.
    // Returns whether the report was written.
    static bool exceptionHandler(const char* folder, const char* id, bool succeeded);
};
