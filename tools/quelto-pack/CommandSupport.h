#pragma once

#include "Command.h"

#include <QCommandLineParser>
#include <QVariantMap>

class DuvezAPI;

// What the commands share: option parsing, key files, running the engine.
namespace CommandSupport {

// Adds --quiet and --threads and parses; on a wrong option prints the reason and the usage.
[[nodiscard]] bool parse(QCommandLineParser& parser, const Command& command, const QStringList& args, CommandIo& io);

// Reads a key text file (surrounding white space dropped); prints why on failure.
[[nodiscard]] bool readKeyFile(const QString& path, QString& keyText, CommandIo& io);

// Runs a configured engine with progress on io and returns the exit status; on failure
// prints the engine's message and code.
int runEngine(DuvezAPI& engine, const QVariantMap& ctx, CommandIo& io);

bool isQuiet(const QCommandLineParser& parser);

// The engine's log lines on the error stream: its trace lines never (QT_LOGGING_RULES brings
// them back), its information lines (how many threads it runs on) unless `quiet`.
void setEngineLogging(bool quiet);

// --threads: 0 when not given (every core), -1 when not a whole number of 1 or more.
int threadCount(const QCommandLineParser& parser);

} // namespace CommandSupport
