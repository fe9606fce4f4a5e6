#include "AppWindow.h"
#include "CrashHandler.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // First of all, so that crashes while the window is being built are reported too.
    CrashHandler::install(CrashHandler::dumpFolder());

    QApplication app(argc, argv);
    AppWindow window;
    window.setWindowTitle(QStringLiteral("Tessarin v5.1.5u20220905(x64)"));
    window.setMinimumHeight(600);
    window.setMinimumWidth(800);
    window.show();
    return app.exec();
}
