#include "AppWindow.h"
#include "Core.h"
#include "Page.h"
#include "PageObject.h"
#include "SignalWait.h"
#include "StandInService.h"
#include "TestWorkspace.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QStatusBar>
#include <QThreadPool>
#include <QWebFrame>
#include <QtTest>

// The real window with the real page set, offscreen. Each test runs in a private working
// folder where "html" links to the page set, so the stores it writes stay there.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statusBarFollowsTheLoad();
    void personRegistersLogsInAndLogsOut();
    void everyDocumentGetsTheControllerAndHelpers();
    void roleScriptsFollowThePageTitle_data();
    void roleScriptsFollowThePageTitle();
    void stuckLoadEndsOnTheErrorPage();
    void servicePageGetsOnlyTheAccessToken();
    void servicePageWithoutTokenShowsTheErrorPage();
    void droppedLinks_data();
    void droppedLinks();
    void pastedLinkNeedsDropsTurnedOn();
    void copiedLinkIsAnnouncedWhileDropsAreOn();

private:
    Page* page() const { return m_window->page(); }
    QWebFrame* frame() const { return page()->page()->mainFrame(); }
    QVariant js(const QString& script) const { return frame()->evaluateJavaScript(script); }
    bool waitForLoad(const QUrl& url, int timeoutMs = 20000);
    bool waitForStore();
    void click(const QString& id) { js(QStringLiteral("document.getElementById('%1').click()").arg(id)); }
    void type(const QString& id, const QString& text)
    {
        js(QStringLiteral("document.getElementById('%1').value = %2").arg(id, quoted(text)));
    }
    QString text(const QString& id) const
    {
        return js(QStringLiteral("document.getElementById('%1').textContent").arg(id)).toString();
    }
    static QString quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
    QString localPage(const QString& name, const QString& title);
    // A link as the service hands it out: its last path segment carries the service
    // address and the access token; label tells the links of one test apart.
    static QString serviceLink(const QString& scheme, const QString& label);
    static QString labelOf(const QVariantMap& dropped);
    // With QUELTO_SCREENSHOT_DIR set, keeps a picture of the window (scripts/screenshots).
    void saveScreenshot(const QString& name) const;

    std::unique_ptr<TestWorkspace> m_ws;
    std::unique_ptr<AppWindow> m_window;
    QString m_previousFolder;
    bool m_loading = false;
};

void TestWindow::init()
{
    m_ws = std::make_unique<TestWorkspace>();
    m_previousFolder = QDir::currentPath();
    QVERIFY(QFile::link(QStringLiteral(QUELTO_SOURCE_DIR "/html"), m_ws->filePath(QStringLiteral("html"))));
    QDir::setCurrent(m_ws->path());
    m_window = std::make_unique<AppWindow>();
    m_loading = true;
    connect(page(), &QWebView::loadStarted, this, [this] { m_loading = true; });
    connect(page(), &QWebView::loadFinished, this, [this] { m_loading = false; });
    m_window->resize(1024, 720);
    m_window->show();
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/index.html"))));
}

void TestWindow::cleanup()
{
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone();
    QDir::setCurrent(m_previousFolder);
    m_ws.reset();
}

bool TestWindow::waitForLoad(const QUrl& url, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (!m_loading && page()->url() == url
            && js(QStringLiteral("document.readyState")).toString() == QLatin1String("complete"))
            return true;
        QTest::qWait(20);
    }
    return false;
}

bool TestWindow::waitForStore()
{
    QElapsedTimer timer;
    timer.start();
    while (!page()->core()->storage() && timer.elapsed() < 10000)
        QTest::qWait(20);
    QThreadPool::globalInstance()->waitForDone();
    return page()->core()->storage() != nullptr;
}

QString TestWindow::localPage(const QString& name, const QString& title)
{
    return m_ws->writeFile(name,
        QStringLiteral("<!DOCTYPE html><html><head><title>%1</title></head>"
                       "<body><p>page</p></body></html>")
            .arg(title)
            .toUtf8());
}

QString TestWindow::serviceLink(const QString& scheme, const QString& label)
{
    const QByteArray json
        = QStringLiteral("{\"access_token\":\"t0k\",\"root_url\":\"https://svc.example/%1\"}").arg(label).toUtf8();
    return scheme + QStringLiteral("://tender.example/link/") + QString::fromLatin1(json.toBase64());
}

QString TestWindow::labelOf(const QVariantMap& dropped)
{
    return dropped.value(QStringLiteral("rootUrl")).toString().section(QLatin1Char('/'), -1);
}

void TestWindow::saveScreenshot(const QString& name) const
{
    const QString folder = qEnvironmentVariable("QUELTO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QTest::qWait(100);
    m_window->grab().save(folder + QLatin1Char('/') + name);
}

void TestWindow::statusBarFollowsTheLoad()
{
    QStatusBar* bar = m_window->statusBar();
    m_window->onLoadStarted();
    QVERIFY(bar->isHidden());
    m_window->onLoadProgress(0);
    QCOMPARE(bar->currentMessage(), QStringLiteral("Harap tunggu. Memuat laman (0%)"));
    QVERIFY(!bar->isHidden());
    m_window->onLoadFinished(false);
    QCOMPARE(bar->currentMessage(), QStringLiteral("Terjadi kesalahan"));
    m_window->onLoadProgress(40); // after the finish: logged only
    QCOMPARE(bar->currentMessage(), QStringLiteral("Terjadi kesalahan"));
    QVERIFY(!page()->isHidden());
    m_window->onLoadStarted();
    QVERIFY(bar->isHidden());
    m_window->onLoadFinished(true); // loaded in one step: no loading message ever shown
    QVERIFY(bar->isHidden());
}

void TestWindow::personRegistersLogsInAndLogsOut()
{
    QVERIFY(waitForStore());
    QCOMPARE(text(QStringLiteral("who")), QStringLiteral("Not logged in"));
    saveScreenshot(QStringLiteral("start-page.png"));

    type(QStringLiteral("register-username"), QStringLiteral("ana"));
    type(QStringLiteral("register-password"), QStringLiteral("rahasia-1"));
    type(QStringLiteral("register-password2"), QStringLiteral("rahasia-1"));
    click(QStringLiteral("register-button"));
    QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("register-message")).contains(QStringLiteral("is registered")), 10000);

    type(QStringLiteral("register-password"), QStringLiteral("rahasia-1")); // the same user again
    type(QStringLiteral("register-password2"), QStringLiteral("rahasia-1"));
    click(QStringLiteral("register-button"));
    QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("register-message")).contains(QStringLiteral("failed")), 10000);

    type(QStringLiteral("login-username"), QStringLiteral("ana"));
    type(QStringLiteral("login-password"), QStringLiteral("salah"));
    click(QStringLiteral("login-button"));
    QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("login-message")).contains(QStringLiteral("Log in failed")), 10000);

    type(QStringLiteral("login-password"), QStringLiteral("rahasia-1"));
    click(QStringLiteral("login-button"));
    QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("who")), QStringLiteral("Logged in as ana"), 10000);
    QCOMPARE(page()->core()->userActive(), QStringLiteral("ana"));
    saveScreenshot(QStringLiteral("logged-in.png"));
    QVERIFY(
        js(QStringLiteral("document.getElementById('session-card').className")).toString() == QLatin1String("card"));

    // Logging out returns to a fresh start page.
    click(QStringLiteral("logout-button"));
    QTRY_COMPARE_WITH_TIMEOUT(page()->core()->userActive(), QString(), 10000);
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/index.html"))));
    QCOMPARE(text(QStringLiteral("who")), QStringLiteral("Not logged in"));
    QCOMPARE(js(QStringLiteral("document.getElementById('login-card').className")).toString(), QStringLiteral("card"));
}

void TestWindow::everyDocumentGetsTheControllerAndHelpers()
{
    QCOMPARE(js(QStringLiteral("typeof Quelto")).toString(), QStringLiteral("object"));
    QCOMPARE(js(QStringLiteral("typeof QueltoLib")).toString(), QStringLiteral("object"));
    QCOMPARE(js(QStringLiteral("navigator.userAgent")).toString(), QStringLiteral("Quelto ZEPA TPRA RI v0.0.1"));
    page()->loadPageBlank();
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/blank.html"))));
    QCOMPARE(js(QStringLiteral("typeof Quelto")).toString(), QStringLiteral("object"));
    QCOMPARE(js(QStringLiteral("typeof moment")).toString(), QStringLiteral("function"));
    QCOMPARE(js(QStringLiteral("typeof QueltoLib.request")).toString(), QStringLiteral("function"));
    QTRY_VERIFY(page()->pageObject());
    const PageObject* first = page()->pageObject();
    page()->loadPageBlank();
    QTest::qWait(300);
    QCOMPARE(page()->pageObject(), first);
}

void TestWindow::roleScriptsFollowThePageTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("role");
    QTest::newRow("peserta") << "Quelto - Peserta"
                             << "peserta";
    QTest::newRow("panitia") << "QUELTO Panitia Lelang"
                             << "panitia";
    QTest::newRow("both names") << "quelto peserta panitia"
                                << "peserta";
    QTest::newRow("dev in any case") << "Quelto DEV peserta"
                                     << "";
    QTest::newRow("without quelto") << "Portal peserta"
                                    << "";
    QTest::newRow("no role") << "Quelto"
                             << "";
}

void TestWindow::roleScriptsFollowThePageTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, role);
    const QUrl url = QUrl::fromLocalFile(localPage(QStringLiteral("role.html"), title));
    page()->setUrl(url);
    QVERIFY(waitForLoad(url));
    QTest::qWait(50);
    const QString seen = js(QStringLiteral("(function(){ var b = document.getElementById('quelto-role');"
                                           " return b ? b.getAttribute('data-role') : ''; })()"))
                             .toString();
    QCOMPARE(seen, role);
}

void TestWindow::stuckLoadEndsOnTheErrorPage()
{
    StandInService service;
    QVERIFY(service.start());
    service.setContent(QStringLiteral("/slow"), "<html><title>slow</title></html>", "text/html");
    service.setDelay(QStringLiteral("/slow"), 3000);
    page()->setWatchdogInterval(400);
    page()->setUrl(service.url(QStringLiteral("/slow")));
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/error.html")), 2500));
    QCOMPARE(text(QStringLiteral("back")), QStringLiteral("Back to the start page"));
}

void TestWindow::servicePageGetsOnlyTheAccessToken()
{
    StandInService service;
    QVERIFY(service.start());
    service.setContent(QStringLiteral("/tender"),
        "<html><head><title>Quelto Peserta</title></head><body>ok</body></html>", "text/html");
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { lines.append(message); });
    QLoggingCategory::setFilterRules(QStringLiteral("quelto.*=true"));

    const QString token = QStringLiteral("tok-SECRET-123");
    emit page()->core()->loadPage({ { QStringLiteral("rootUrl"), service.url(QStringLiteral("/tender?stale=1")) },
        { QStringLiteral("token"), token } });
    QUrl expected = service.url(QStringLiteral("/tender?access_token=") + token);
    const bool loaded = waitForLoad(expected);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    QVERIFY(loaded);

    QCOMPARE(page()->core()->accessToken(), token);
    const QList<StandInService::Request> received = service.received();
    QVERIFY(!received.isEmpty());
    QCOMPARE(received.first().target, QStringLiteral("/tender?access_token=") + token);
    QVERIFY(received.first().signatureValid);
    QTRY_COMPARE(
        js(QStringLiteral("document.getElementById('quelto-role') ? 'yes' : 'no'")).toString(), QStringLiteral("yes"));
    for (const QString& line : qAsConst(lines))
        QVERIFY2(!line.contains(token), qPrintable(line));
}

void TestWindow::servicePageWithoutTokenShowsTheErrorPage()
{
    emit page()->core()->loadPage({ { QStringLiteral("rootUrl"), QStringLiteral("https://tender.example/") } });
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/error.html"))));
}

void TestWindow::droppedLinks_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("reported");
    QTest::newRow("https link") << QStringList { serviceLink("https", "one") } << QString() << "one";
    QTest::newRow("http link") << QStringList { serviceLink("http", "two") } << QString() << "two";
    QTest::newRow("local file") << QStringList { QUrl::fromLocalFile("/tmp/offer.pdf").toString() } << QString() << "";
    QTest::newRow("ftp") << QStringList { serviceLink("ftp", "three") } << QString() << "";
    QTest::newRow("first qualifying only")
        << QStringList { serviceLink("ftp", "skip"), serviceLink("https", "first"), serviceLink("https", "second") }
        << QString() << "first";
    QTest::newRow("html anchor") << QStringList()
                                 << QString("<p>see <a href=\"%1\">link</a></p>").arg(serviceLink("http", "anchor"))
                                 << "anchor";
    QTest::newRow("html without anchor") << QStringList() << "<p>nothing</p>"
                                         << "";
}

void TestWindow::droppedLinks()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, html);
    QFETCH(QString, reported);
    QTRY_VERIFY(page()->pageObject());
    Core* core = page()->core();
    // The page turns drops on when it wants links.
    core->parentAcceptDrops({ { QStringLiteral("acceptDrops"), true } });
    QSignalSpy entered(core, &Core::linkEntered);
    QSignalSpy dropped(core, &Core::linkDropped);

    QMimeData mime;
    QList<QUrl> list;
    for (const QString& url : urls)
        list.append(QUrl(url));
    if (!list.isEmpty())
        mime.setUrls(list);
    if (!html.isEmpty())
        mime.setHtml(html);
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page(), &enter);
    QCOMPARE(enter.isAccepted(), !reported.isEmpty());
    QCOMPARE(entered.count(), reported.isEmpty() ? 0 : 1);

    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { lines.append(message); });
    QLoggingCategory::setFilterRules(QStringLiteral("quelto.*=true"));
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page(), &drop);
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    // The link's last part is Base64 JSON that begins with the access token.
    const QString tokenPart = QString::fromLatin1(QByteArray("{\"access_token\":\"t0k\"").toBase64());
    for (const QString& line : qAsConst(lines))
        QVERIFY2(!line.contains(tokenPart), qPrintable(line));
    if (reported.isEmpty()) {
        QCOMPARE(dropped.count(), 0);
    } else {
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(labelOf(dropped.at(0).at(0).toMap()), reported);
    }
}

void TestWindow::pastedLinkNeedsDropsTurnedOn()
{
    QTRY_VERIFY(page()->pageObject());
    Core* core = page()->core();
    QSignalSpy dropped(core, &Core::linkDropped);
    QApplication::clipboard()->setText(serviceLink(QStringLiteral("https"), QStringLiteral("pasted")));

    core->parentAcceptDrops({ { QStringLiteral("acceptDrops"), false } });
    QTest::keySequence(page(), QKeySequence::Paste);
    QCOMPARE(dropped.count(), 0);

    core->parentAcceptDrops({ { QStringLiteral("acceptDrops"), true } });
    QTest::keySequence(page(), QKeySequence::Paste);
    QTRY_COMPARE(dropped.count(), 1);
    QCOMPARE(labelOf(dropped.at(0).at(0).toMap()), QStringLiteral("pasted"));
}

void TestWindow::copiedLinkIsAnnouncedWhileDropsAreOn()
{
    Core* core = page()->core();
    QSignalSpy announced(core, &Core::clipboardHasValidUrl);
    core->parentAcceptDrops({ { QStringLiteral("acceptDrops"), false } });
    QApplication::clipboard()->setText(QStringLiteral("https://svc/early"));
    QCoreApplication::processEvents();
    QCOMPARE(announced.count(), 0);

    core->parentAcceptDrops({ { QStringLiteral("acceptDrops"), true } });
    QVERIFY(page()->acceptDrops());
    QApplication::clipboard()->setText(QStringLiteral("just some words"));
    QTRY_COMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toBool(), false);
    QApplication::clipboard()->setText(QStringLiteral("https://svc/link"));
    QTRY_COMPARE(announced.count(), 2);
    QCOMPARE(announced.at(1).at(0).toBool(), true);
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
