/*
 * Hosts the embedded browser view and the controller it publishes to pages. The constructor
 * installs a QueltoWebPage with its origin rules, the Nam network manager and the controller, and
 * connects the controller's signals to page loads, session loading, logout and proxy changes. Each
 * time the main frame's script object is cleared, loadCore gives "Quelto" only to a trusted
 * document, and timers then create the PageObject and the storage. Every load starts a single-shot
 * watchdog that loadFinished stops; a timeout, or a failed load that was not a refused navigation,
 * shows the local error page. Drag, drop and paste events go to the PageObject once it exists.
 */
#include "Page.h"

#include "Config.h"
#include "Core.h"
#include "LoadStorageTask.h"
#include "LoadUserSession.h"
#include "LogRedaction.h"
#include "Nam.h"
#include "PageObject.h"
#include "PageOrigins.h"
#include "QueltoWebPage.h"
#include "ShellUtils.h"
#include "StorageCipher.h"
#include "WindowScreen.h"

#include <QAction>
#include <QDir>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QSslSocket>
#include <QThreadPool>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebSettings>

Q_LOGGING_CATEGORY(lcPage, "quelto.page")

Page::Page(QWidget* parent)
    : QWebView(parent)
{
    setObjectName(QStringLiteral("QueltoPage"));
    // Registers the icon font that ships with the local page set, found under the html resource
    // folder.
    QFontDatabase::addApplicationFont(
        Utils::resourcePath(QStringLiteral("html")) + QStringLiteral("/fonts/glyphicons-halflings-regular.ttf"));

    // The typed pointer is kept so origins() and the browser opener can be reached without a cast;
    // the view is its parent.
    m_webPage = new QueltoWebPage(this);
    setPage(m_webPage);
    QWebSettings* settings = page()->settings();
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
    settings->setAttribute(QWebSettings::JavaEnabled, false);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    // Local pages loaded from file URLs may fetch from remote servers and from other files.
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, true);

    connect(page(), &QWebPage::frameCreated, this, &Page::frameCreated);
    // This signal fires at the start of every main-frame document, before its scripts run, so
    // trust is decided again for each document.
    connect(page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &Page::loadCore);

    auto* screen = new WindowScreen(this, parent);
    m_core = new Core(this, screen);
    // The screen goes with the controller, after the controller's areas.
    screen->setParent(m_core);
    connect(m_core, &Core::prepare, this, &Page::loadSession);
    connect(m_core, &Core::userLoggedOut, this, &Page::onUserLoggedOut);
    connect(m_core, &Core::pageNeedProxy, this, &Page::onPageNeedsProxy);
    // qOverload picks the QVariantMap overload, because loadPage also has a QUrl overload.
    connect(m_core, &Core::loadPage, this, qOverload<QVariantMap>(&Page::loadPage));
    connect(m_core, &Core::reloadRequested, this, &QWebView::reload);
    // Without a parent window there is nothing to maximize, so the connection is skipped.
    if (parent)
        connect(m_core, &Core::showMaximized, parent, &QWidget::showMaximized);
    // onSessionLoaded is the controller's own handler; reached by name.
    connect(this, SIGNAL(sessionLoaded(QVariantMap)), m_core, SLOT(onSessionLoaded(QVariantMap)));

    connect(this, &QWebView::loadProgress, this, &Page::onLoadProgress);
    connect(this, &QWebView::loadFinished, this, &Page::onLoadFinished);
    connect(this, &QWebView::loadStarted, this, &Page::onLoadStarted);

    // Gives the page's built-in Paste action the platform paste shortcut and adds it to the view
    // so the shortcut acts while the view's window is active.
    QAction* paste = pageAction(QWebPage::Paste);
    paste->setShortcut(QKeySequence::Paste);
    addAction(paste);

    // Installed before any load, so every request of the page goes through Nam; the view owns it.
    m_nam = new Nam(this);
    page()->setNetworkAccessManager(m_nam);
    QWebSettings::clearMemoryCaches();

    // The watchdog is armed in onLoadStarted with m_watchdogInterval (50000 ms by default) and
    // stopped in onLoadFinished.
    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &Page::onTimeout);
}

Page::~Page()
{
    // The browser page reports a last (failed) load while it is torn down; by then
    // neither this host nor the window may react to it.
    disconnect();
    page()->disconnect(this);
    page()->mainFrame()->disconnect(this);
    // Stopped so onTimeout cannot load the error page into a view that is being destroyed.
    m_loadTimer.stop();
    QWebSettings::clearMemoryCaches();
}

void Page::setBrowserOpener(std::function<void(const QUrl&)> opener)
{
    m_webPage->setBrowserOpener(std::move(opener));
}

bool Page::isTrustedDocument() const
{
    // Judged on the main frame's current URL: a file under the html folder, or the origin of the
    // last service page.
    return m_webPage->origins().isTrusted(page()->mainFrame()->url());
}

QUrl Page::localPageUrl(const QString& resource)
{
    return QUrl::fromLocalFile(QDir(Utils::resourcePath(resource)).absolutePath());
}

void Page::run()
{
    // The argument is ignored, so any value opens the local index page.
    loadPageIndex(true);
}

void Page::loadPageIndex(bool success)
{
    Q_UNUSED(success)
    qCDebug(lcPage) << "1. MASUK LOAD PAGE Index";
    setUrl(localPageUrl(QStringLiteral("html/index.html")));
}

void Page::loadPageBlank()
{
    setUrl(localPageUrl(QStringLiteral("html/blank.html")));
}

void Page::showErrorPage()
{
    setUrl(localPageUrl(QStringLiteral("html/error.html")));
}

void Page::mainWindowIsResized(QSize size)
{
    qCDebug(lcPage) << "Current Size: " << size.width() << size.height();
    m_core->mainWindowIsResized(size);
}

void Page::loadCore()
{
    qCDebug(lcPage) << "MASUK LOAD CORE";
    initCore();
}

void Page::initCore()
{
    qCDebug(lcPage) << "Page::initCore()"
                    << "start" << LogRedaction::url(url());
    // The controller reads and deletes workspace files and sends signed requests: only
    // our own pages and the service's get it.
    if (!isTrustedDocument()) {
        qCInfo(lcPage) << "Page::initCore() no controller for" << PageOrigins::originText(page()->mainFrame()->url());
        return;
    }
    // Timers let this handler return first. The PageObject is created after 100 ms, and the
    // storage check runs after 200 ms, which may schedule creation 250 ms later, about 450 ms in
    // all.
    QTimer::singleShot(100, this, &Page::loadPageObject);
    QTimer::singleShot(200, this, &Page::loadStorage);
    m_core->parentAcceptDrops({ { QStringLiteral("acceptDrops"), false } });
    // QtOwnership keeps the controller owned by the C++ side, so script garbage collection never
    // deletes it.
    page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("Quelto"), m_core, QWebFrame::QtOwnership);
    // Clearing history means Back cannot step to an earlier document from inside the trusted one.
    history()->clear();
    // The scripts are evaluated in this order, after "Quelto" has been added to the frame.
    evaluateScript(QStringLiteral("js/immediate.js"));
    evaluateScript(QStringLiteral("js/moment.js"));
    evaluateScript(QStringLiteral("js/lib.js"));
}

void Page::evaluateScript(const QString& name)
{
    // A name is tried relative to the working folder first, then under the html resource folder; a
    // missing or empty script returns false, which is ignored here.
    ShellUtils::evaluateScriptFile(name, Utils::resourcePath(QStringLiteral("html")), page()->mainFrame());
}

void Page::loadPageObject()
{
    qCDebug(lcPage) << "Page::loadPageObject()" << (m_pageObject == nullptr) << "start";
    // Created once; later documents reuse it, and setCore ignores further calls.
    if (!m_pageObject) {
        m_pageObject = new PageObject(this);
        m_pageObject->setCore(m_core);
    }
    qCDebug(lcPage) << "Page::loadPageObject()"
                    << "end";
}

void Page::loadStorage()
{
    qCDebug(lcPage) << "Page::loadStorage()"
                    << "start";
    // Creation is deferred, and delayLoadStorage checks again because another document may have
    // created the store in the meantime.
    if (!m_core->storage())
        QTimer::singleShot(250, this, &Page::delayLoadStorage);
    qCDebug(lcPage) << "Page::loadStorage()"
                    << "end";
}

void Page::delayLoadStorage()
{
    qCDebug(lcPage) << "Page::delayLoadStorage()"
                    << "start";
    // Two documents in quick succession both ask; only the first creates the store.
    if (!m_core->storage()) {
        // The store is set on this thread before the task starts, so a second call sees it and
        // does not start another task.
        m_core->setStorage(QSharedPointer<StorageInterface>(new StorageCipher()));
        QThreadPool::globalInstance()->start(new LoadStorageTask(m_core));
    }
    qCDebug(lcPage) << "Page::delayLoadStorage()"
                    << "end";
}

void Page::loadConfig()
{
    if (m_config)
        m_config->load();
}

void Page::loadPage(QVariantMap ctx)
{
    const QString token = ctx.value(QStringLiteral("token")).toString();
    QUrl root = ctx.value(QStringLiteral("rootUrl")).toUrl();
    // A context without a token, or with a missing or invalid rootUrl, shows the error page and
    // opens nothing.
    if (token.isEmpty() || !root.isValid() || root.isEmpty()) {
        showErrorPage();
        return;
    }
    qCDebug(lcPage) << "ROOT URL: " << LogRedaction::url(root);
    // An empty string means the address may be opened; otherwise it holds the user-facing reason.
    const QString problem = PageOrigins::serviceAddressProblem(root);
    if (!problem.isEmpty()) {
        qCWarning(lcPage) << "Page::loadPage refused" << PageOrigins::originText(root);
        // The refusal reaches the page through the controller's signal, and the current document
        // stays.
        emit m_core->loadPageRefused({ { QStringLiteral("message"), problem } });
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), token);
    root.setQuery(query);
    m_core->setAccessToken(token);
    // The origin must be recorded before load(), or acceptNavigationRequest would refuse the page
    // and initCore would not trust it.
    m_webPage->origins().setServicePage(root);
    load(root);
}

void Page::loadPage(QUrl url)
{
    QNetworkReply* reply = m_nam->get(QNetworkRequest(url));
    // Both slots are connected to finished in this order, so the handler runs before deleteLater
    // schedules the reply's deletion.
    connect(reply, &QNetworkReply::finished, this, &Page::onGetPageFinished);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void Page::loadSession(QVariantMap ctx)
{
    // Kept so loadUserSessionSync can later load the same context.
    m_storedContext = ctx;
    loadUserSession();
}

void Page::loadUserSession()
{
    auto* task = new LoadUserSession(m_core, m_storedContext);
    // The task's result goes straight to the controller's onSessionLoaded, not through this view's
    // sessionLoaded signal.
    connect(task, SIGNAL(sessionLoaded(QVariantMap)), m_core, SLOT(onSessionLoaded(QVariantMap)));
    QThreadPool::globalInstance()->start(task);
}

void Page::loadUserSessionSync()
{
    // Runs the load on the calling thread and passes the result through sessionLoaded, which the
    // constructor connects to the controller.
    emit sessionLoaded(LoadUserSession::loadSync(m_core, m_storedContext));
}

void Page::onUserLoggedOut(QVariantMap ctx)
{
    // A missing key reads as false, so the index page is loaded unless the context asks otherwise.
    if (!ctx.value(QStringLiteral("dontLoadPageIndex")).toBool())
        loadPageIndex(true);
}

void Page::frameCreated(QWebFrame* frame)
{
    // Frames inside a page never get the controller, whatever their origin: only the main
    // frame's trusted document is given "Quelto".
    qCDebug(lcPage) << "frame: " << frame;
}

void Page::onSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    // Left in force: the request fails and the page load reports it.
    Q_UNUSED(reply)
    Q_UNUSED(errors)
}

void Page::onPageNeedsProxy(QNetworkProxy proxy)
{
    m_nam->setProxy(proxy);
}

void Page::onLoadProgress(int data)
{
    qCDebug(lcPage) << "progress: " << data;
}

void Page::onLoadStarted()
{
    // Clears any refusal left from earlier, so onLoadFinished sees only refusals made during this
    // load.
    m_webPage->takeRefusedNavigation();
    m_loadTimer.stop();
    m_loadTimer.start(m_watchdogInterval);
}

void Page::onTimeout()
{
    showErrorPage();
}

void Page::onGetPageFinished()
{
}

void Page::onLoadFinished(bool success)
{
    m_loadTimer.stop();
    // A successful load gets the role scripts only when its document is trusted.
    if (success) {
        if (isTrustedDocument())
            injectRoleScripts();
        return;
    }
    // Turned away on its way to another site (a redirect): the current page stays.
    if (m_webPage->takeRefusedNavigation()) {
        qCInfo(lcPage) << "Page::onLoadFinished the page stays; the other site went to the browser";
        return;
    }
    qCDebug(lcPage) << "error loading";
    qCDebug(lcPage) << "url" << LogRedaction::url(url());
    // The TLS library version is logged to help diagnose failed HTTPS loads.
    qCDebug(lcPage) << "QSslSocket " << QSslSocket::sslLibraryVersionString();
    showErrorPage();
}

void Page::injectRoleScripts()
{
    const QString title = page()->mainFrame()->title().toLower();
    // Example: the title "Quelto Peserta" qualifies with role peserta; "Quelto Dev Peserta" does
    // not; a title with both words gets peserta.
    const bool isServicePage = !title.contains(QLatin1String("dev")) && title.contains(QLatin1String("quelto"))
        && (title.contains(QLatin1String("peserta")) || title.contains(QLatin1String("panitia")));
    if (!isServicePage)
        return;
    const QString role
        = title.contains(QLatin1String("peserta")) ? QStringLiteral("peserta") : QStringLiteral("panitia");
    evaluateScript(QStringLiteral("js/rz40/rz40.libs.js"));
    evaluateScript(QStringLiteral("js/rz40/rz40.%1.js").arg(role));
    qCDebug(lcPage) << "Page::onLoadFinished"
                    << "injected!";
}

void Page::keyPressEvent(QKeyEvent* event)
{
    // The key still reaches the view afterwards, so its own paste handling runs too.
    if (event->matches(QKeySequence::Paste) && m_pageObject)
        m_pageObject->pasteLink();
    QWebView::keyPressEvent(event);
}

void Page::dragEnterEvent(QDragEnterEvent* event)
{
    // Until the PageObject exists, every drag is ignored, and so are the move and drop events that
    // would follow.
    if (m_pageObject)
        m_pageObject->dragEnterEvent(event);
    else
        event->ignore();
}

void Page::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_pageObject)
        m_pageObject->dragMoveEvent(event);
    else
        event->ignore();
}

void Page::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_pageObject)
        m_pageObject->dragLeaveEvent(event);
    else
        event->ignore();
}

void Page::dropEvent(QDropEvent* event)
{
    if (m_pageObject)
        m_pageObject->dropEvent(event);
    else
        event->ignore();
}
