#include "AppWindow.h"
#include "CommandLine.h"
#include "CrashHandler.h"
#include "Installation.h"
#include "Settings.h"
#include "Translations.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// Tells why the program cannot start: on stderr, and in a message box where a screen can show
// it (without one the line on stderr is all there is).
void refuseStart(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QStringLiteral("Quelto"), text);
}

// A setting of the wrong shape would make stores that cannot be opened again and receipts
// that can never be verified: the program does not start with one.
bool settingsFit()
{
    const QStringList problems = Settings::shapeProblems();
    if (problems.isEmpty())
        return true;
    refuseStart(
        QCoreApplication::translate("Startup", "Quelto cannot start: a setting in the environment has the wrong shape.")
        + QLatin1Char('\n') + problems.join(QLatin1Char('\n')));
    return false;
}

// The data folder is made (or found) before anything writes there.
bool dataFolderReady()
{
    QString problem;
    if (Installation::enterDataFolder(problem))
        return true;
    refuseStart(QStringLiteral("Quelto cannot start: %1.").arg(problem));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // First of all, so that crashes while the window is being built are reported too.
    CrashHandler::install(CrashHandler::dumpFolder());

    const int answered = CommandLine::answerEarly(argc, argv);
    if (answered >= 0)
        return answered;
    QApplication app(argc, argv);
    const int wrongUsage = CommandLine::check(QApplication::arguments());
    if (wrongUsage >= 0)
        return wrongUsage;
    // Before anything speaks to the person, the start-up refusal included.
    Translations::install();
    if (!settingsFit())
        return 2;
    if (!dataFolderReady())
        return CommandLine::CannotStart;
    AppWindow window;
    window.setWindowTitle(QStringLiteral("Tessarin v5.1.5u20220905(x64)"));
    window.setMinimumHeight(600);
    window.setMinimumWidth(800);
    window.show();
    return app.exec();
}
