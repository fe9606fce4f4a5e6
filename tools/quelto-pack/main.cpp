#include "Settings.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--version"))) {
        out << "quelto-pack " << Settings::version() << '\n';
        return 0;
    }
    out << "Usage: quelto-pack COMMAND [OPTIONS]\n";
    return args.contains(QStringLiteral("--help")) ? 0 : 2;
}
