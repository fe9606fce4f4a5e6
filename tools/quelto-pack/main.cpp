/*
 * Sets up translations, turns engine logging off, and reads the category expansion limit and the
 * language setting. If either is wrong it exits with code 2; otherwise it hands the arguments
 * after the program name to the dispatcher.
 */
#include "CommandSupport.h"
#include "Dispatcher.h"
#include "Settings.h"
#include "Translations.h"
#include "pipeline/ExpansionGuard.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Translations::install();
    CommandSupport::setEngineLogging(false);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const qint64 limit = Settings::categoryExpansionLimit();
    const QString wrongLanguage = Settings::languageProblem();
    if (limit < 0 || !wrongLanguage.isEmpty()) {
        err << "quelto-pack: "
            << (limit < 0 ? PackText::tr("QUELTO_CATEGORY_LIMIT_BYTES must be a positive whole number of bytes.")
                          : wrongLanguage)
            << '\n';
        return 2;
    }
    // The limit is set before dispatch, so the command that runs already has it.
    ExpansionGuard::setCategoryLimit(limit);
    Dispatcher dispatcher;
    return dispatcher.run(app.arguments().mid(1), out, err, isatty(fileno(stderr)) != 0);
}
