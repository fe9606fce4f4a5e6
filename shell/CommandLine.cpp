/*
 * Handles the program's command line in two steps. answerEarly runs before any application object
 * exists. It builds a core application only when a help or version flag appears, prints the text
 * and returns Ok. check runs later on the arguments Qt left over and refuses unknown options and
 * positional arguments. Both return -1 when the program should go on.
 */
#include "CommandLine.h"

#include "Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace CommandLine {

namespace {

    const char kDescription[] = "Seals offer documents for a tender, sends them to the procurement service\n"
                                "and keeps the receipts; opens the packages for the tender committee.\n\n"
                                "Stores and working files of an installed program are kept in\n"
                                "~/.local/share/quelto ($XDG_DATA_HOME/quelto).\n"
                                "Qt's own options (-platform NAME, -style NAME, ...) are accepted too.\n\n"
                                "Exit status: 0 after a normal end, 1 when the program cannot start (its data\n"
                                "folder cannot be made), 2 on wrong usage or a setting of the wrong shape.";

    void describe(QCommandLineParser& parser)
    {
        parser.setApplicationDescription(QString::fromLatin1(kDescription));
        parser.addHelpOption();
        parser.addVersionOption();
    }

    // Flushed at once, so the text is out before the caller returns its status and the process
    // ends.
    void print(FILE* stream, const QString& text)
    {
        std::fputs(qPrintable(text), stream);
        std::fflush(stream);
    }

} // namespace

int answerEarly(int argc, char* argv[])
{
    bool asked = false;
    // Raw argv is scanned before any parsing; any one of these flags anywhere triggers an early
    // answer.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        asked = asked || arg == "--help" || arg == "--help-all" || arg == "-h" || arg == "-?" || arg == "--version"
            || arg == "-v";
    }
    if (!asked)
        return -1;
    // A core application is enough for the texts; no display is needed to answer.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quelto"));
    QCoreApplication::setApplicationVersion(Settings::version());
    QCommandLineParser parser;
    describe(parser);
    parser.parse(app.arguments());
    // When both --version and --help are given, only the version is printed.
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout, QStringLiteral("quelto %1\n").arg(Settings::version()));
        return Ok;
    }
    // The texts are printed here and Ok is returned rather than exiting, so the caller decides how
    // the process ends.
    print(stdout, parser.helpText());
    return Ok;
}

int check(const QStringList& arguments)
{
    QCommandLineParser parser;
    describe(parser);
    // An unknown option fails the parse, and its error text is printed with a pointer to --help.
    if (!parser.parse(arguments)) {
        print(stderr, QStringLiteral("quelto: %1\nSee quelto --help.\n").arg(parser.errorText()));
        return Usage;
    }
    // Only the first stray argument is named; for example, a single extra word "foo" gives
    // unexpected argument "foo" and status 2.
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr,
            QStringLiteral("quelto: unexpected argument \"%1\"\nSee quelto --help.\n")
                .arg(parser.positionalArguments().first()));
        return Usage;
    }
    return -1;
}

} // namespace CommandLine
