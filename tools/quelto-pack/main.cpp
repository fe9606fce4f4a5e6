#include "Dispatcher.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The engine's trace lines are for the developer; QT_LOGGING_RULES brings them back.
    QLoggingCategory::setFilterRules(QStringLiteral("quelto.pack.debug=false"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    Dispatcher dispatcher;
    return dispatcher.run(app.arguments().mid(1), out, err, isatty(fileno(stderr)) != 0);
}
