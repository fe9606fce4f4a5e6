#include "Nam.h"
#include "Utils.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QUrl>
#include <QWebView>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quelto"));
    window.setMinimumSize(1024, 640);
    auto* view = new QWebView(&window);
    view->page()->setNetworkAccessManager(new Nam(view));
    window.setCentralWidget(view);
    view->load(QUrl::fromLocalFile(Utils::resourcePath(QStringLiteral("html/index.html"))));
    window.statusBar()->showMessage(QStringLiteral("Siap"));
    window.show();
    return app.exec();
}
