#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QPointer>
#include <QSize>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWebView>

#include <functional>

class Config;
class Core;
class Nam;
class PageObject;
class QNetworkReply;
class QWebFrame;
class QueltoWebPage;

// The embedded browser that fills the main window. It owns the controller and publishes
// it as "Quelto" into the documents it trusts (the local page set and the service page's
// origin), injects the helper scripts there, opens the application
// store and the user's session stores when asked, moves between the local pages and the
// service page, and guards every load with a watchdog.
class Page : public QWebView {
    Q_OBJECT
public:
    explicit Page(QWidget* parent = nullptr);
    ~Page() override;

    Core* core() const { return m_core; }
    PageObject* pageObject() const { return m_pageObject; }
    // The watchdog interval; tests shorten it, the program keeps 50 seconds.
    void setWatchdogInterval(int milliseconds) { m_watchdogInterval = milliseconds; }
    int watchdogInterval() const { return m_watchdogInterval; }

    // Where main-frame links to other sites go instead of the window (the desktop's
    // browser); tests replace it.
    void setBrowserOpener(std::function<void(const QUrl&)> opener);

    // The URL of a local page, found with the resource rule.
    static QUrl localPageUrl(const QString& resource);

signals:
    void sessionLoaded(QVariantMap ctx);

public slots:
    void run();
    void delayLoadStorage();
    void loadPageIndex(bool success);
    void loadPageBlank();
    void mainWindowIsResized(QSize size);

private slots:
    void loadCore();
    void loadPageObject();
    void loadStorage();
    void loadConfig();
    void loadPage(QVariantMap ctx);
    void loadPage(QUrl url);
    void initCore();
    void loadSession(QVariantMap ctx);
    void loadUserSession();
    void onUserLoggedOut(QVariantMap ctx);
    void frameCreated(QWebFrame* frame);
    void onSslErrors(QNetworkReply* reply, QList<QSslError> errors);
    void onPageNeedsProxy(QNetworkProxy proxy);
    void onLoadProgress(int data);
    void onLoadFinished(bool success);
    void onLoadStarted();
    void onTimeout();
    void onGetPageFinished();
    void loadUserSessionSync();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showErrorPage();
    void evaluateScript(const QString& name);
    void injectRoleScripts();

    bool isTrustedDocument() const;

    QueltoWebPage* m_webPage = nullptr;
    Core* m_core = nullptr;
    PageObject* m_pageObject = nullptr;
    Config* m_config = nullptr;
    QVariantMap m_storedContext;
    QTimer m_loadTimer;
    Nam* m_nam = nullptr;
    int m_watchdogInterval = 50000;
};
