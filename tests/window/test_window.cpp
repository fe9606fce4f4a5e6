#include "AppWindow.h"
#include "Core.h"
#include "Page.h"
#include "PageObject.h"
#include "SignalWait.h"
#include "StandInService.h"
#include "StorageCipher.h"
#include "TestWorkspace.h"
#include "Translations.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QStatusBar>
#include <QThreadPool>
#include <QWebFrame>
#include <QtTest>

// How long a step may take to show its outcome. Registering and logging in derive store keys on
// purpose slowly; under the sanitizer on a busy two-core machine one login took 11.7 s.
static constexpr int kPatience = 30000;

// The real window with the real page set, offscreen. Each test runs in a private working
// folder where "html" links to the page set, so the stores it writes stay there.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statusBarFollowsTheLoad();
    void personRegistersLogsInAndLogsOut();
    void pageSpeaksTheProgramsLanguage_data();
    void pageSpeaksTheProgramsLanguage();
    void everyDocumentGetsTheControllerAndHelpers();
    void roleScriptsFollowThePageTitle_data();
    void roleScriptsFollowThePageTitle();
    void stuckLoadEndsOnTheErrorPage();
    void servicePageGetsOnlyTheAccessToken();
    void servicePageWithoutTokenShowsTheErrorPage();
    void linksToOtherSitesGoToTheBrowser_data();
    void linksToOtherSitesGoToTheBrowser();
    void framesOfOtherSitesGetNoController();
    void serviceAddressOverPlainHttp_data();
    void serviceAddressOverPlainHttp();
    void droppedLinks_data();
    void droppedLinks();
    void pastedLinkNeedsDropsTurnedOn();
    void copiedLinkIsAnnouncedWhileDropsAreOn();

private:
    Page* page() const { return m_window->page(); }
    QWebFrame* frame() const { return page()->page()->mainFrame(); }
    // Runs the script in the main frame and returns its result synchronously; click and type below
    // act through it, not through input events.
    QVariant js(const QString& script) const { return frame()->evaluateJavaScript(script); }
    bool waitForLoad(const QUrl& url, int timeoutMs = 20000);
    bool waitForStore();
    void click(const QString& id) { js(QStringLiteral("document.getElementById('%1').click()").arg(id)); }
    void type(const QString& id, const QString& text)
    {
        // quoted wraps the text in single quotes without escaping, so text passed here must
        // contain no quote or backslash.
        js(QStringLiteral("document.getElementById('%1').value = %2").arg(id, quoted(text)));
    }
    QString text(const QString& id) const
    {
        return js(QStringLiteral("document.getElementById('%1').textContent").arg(id)).toString();
    }
    static QString quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
    // Opens root as the service page with the access token "t0k" and waits for it.
    bool openServicePage(const QUrl& root);
    static QByteArray htmlPage(const QString& title, const QString& body = QStringLiteral("<p>page</p>"));
    // A link as the service hands it out: its last path segment carries the service
    // address and the access token; label tells the links of one test apart.
    static QString serviceLink(const QString& scheme, const QString& label);
    static QString labelOf(const QVariantMap& dropped);
    // With QUELTO_SCREENSHOT_DIR set, keeps a picture of the window (scripts/screenshots).
    void saveScreenshot(const QString& name) const;

    std::unique_ptr<TestWorkspace> m_ws;
    std::unique_ptr<AppWindow> m_window;
    QString m_previousFolder;
    // Starts true, so waitForLoad cannot accept the page before the window's first load has
    // finished.
    bool m_loading = false;
};

void TestWindow::init()
{
    m_ws = std::make_unique<TestWorkspace>();
    m_previousFolder = QDir::currentPath();
    // The link makes the relative path "html" resolve inside the workspace; switching into the
    // workspace below keeps every store the window writes there too.
    QVERIFY(QFile::link(QStringLiteral(QUELTO_SOURCE_DIR "/html"), m_ws->filePath(QStringLiteral("html"))));
    QDir::setCurrent(m_ws->path());
    m_window = std::make_unique<AppWindow>();
    // Set before the signals are connected, so a first load already under way cannot look
    // finished.
    m_loading = true;
    connect(page(), &QWebView::loadStarted, this, [this] { m_loading = true; });
    connect(page(), &QWebView::loadFinished, this, [this] { m_loading = false; });
    m_window->resize(1024, 720);
    m_window->show();
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/index.html"))));
}

void TestWindow::cleanup()
{
    // The window goes first, then pooled background work is awaited and the working folder
    // restored, and only then is the workspace removed, so no job and no later test works in a
    // deleted folder.
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone();
    QDir::setCurrent(m_previousFolder);
    m_ws.reset();
}

bool TestWindow::waitForLoad(const QUrl& url, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms until no load is running, the URL matches exactly, including its query,
    // and the document is complete; returns false once the timeout passes.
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
    // Polls up to 10 s for the store, then waits for pooled work, so background work started with
    // the store has ended before the test goes on.
    while (!page()->core()->storage() && timer.elapsed() < 10000)
        QTest::qWait(20);
    QThreadPool::globalInstance()->waitForDone();
    return page()->core()->storage() != nullptr;
}

bool TestWindow::openServicePage(const QUrl& root)
{
    emit page()->core()->loadPage({ { QStringLiteral("rootUrl"), root }, { QStringLiteral("token"), "t0k" } });
    QUrl expected = root;
    // setQuery replaces the whole query, so any query already on root is dropped, matching the
    // form the window is expected to load.
    expected.setQuery(QStringLiteral("access_token=t0k"));
    return waitForLoad(expected);
}

QByteArray TestWindow::htmlPage(const QString& title, const QString& body)
{
    // Title and body are inserted unescaped.
    return QStringLiteral("<!DOCTYPE html><html><head><title>%1</title></head><body>%2</body></html>")
        .arg(title, body)
        .toUtf8();
}

QString TestWindow::serviceLink(const QString& scheme, const QString& label)
{
    // For label "one" the root address in the JSON ends in /one; the JSON, Base64-encoded, forms
    // the link's last path segment.
    const QByteArray json
        = QStringLiteral("{\"access_token\":\"t0k\",\"root_url\":\"https://svc.example/%1\"}").arg(label).toUtf8();
    return scheme + QStringLiteral("://tender.example/link/") + QString::fromLatin1(json.toBase64());
}

QString TestWindow::labelOf(const QVariantMap& dropped)
{
    // Takes the text after the last slash of the dropped rootUrl; for a link from serviceLink with
    // label "one" that is "one", and a map without rootUrl gives an empty string.
    return dropped.value(QStringLiteral("rootUrl")).toString().section(QLatin1Char('/'), -1);
}

void TestWindow::saveScreenshot(const QString& name) const
{
    const QString folder = qEnvironmentVariable("QUELTO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // A short wait so the window repaints before it is grabbed.
    QTest::qWait(100);
    m_window->grab().save(folder + QLatin1Char('/') + name);
}

void TestWindow::statusBarFollowsTheLoad()
{
    QStatusBar* bar = m_window->statusBar();
    m_window->onLoadStarted();
    QVERIFY(bar->isHidden());
    // The first progress report, even at 0 percent, shows the bar with the loading message.
    m_window->onLoadProgress(0);
    QCOMPARE(bar->currentMessage(), QStringLiteral("Harap tunggu. Memuat laman (0%)"));
    QVERIFY(!bar->isHidden());
    // A failed finish replaces that message with the error text, which later progress must not
    // overwrite.
    m_window->onLoadFinished(false);
    QCOMPARE(bar->currentMessage(), QStringLiteral("Terjadi kesalahan"));
    m_window->onLoadProgress(40); // after the finish: logged only
    QCOMPARE(bar->currentMessage(), QStringLiteral("Terjadi kesalahan"));
    // After the failure the page view stays visible.
    QVERIFY(!page()->isHidden());
    m_window->onLoadStarted();
    QVERIFY(bar->isHidden());
    m_window->onLoadFinished(true); // loaded in one step: no loading message ever shown
    QVERIFY(bar->isHidden());
}

void TestWindow::personRegistersLogsInAndLogsOut()
{
    // The forms work only once the store exists.
    QVERIFY(waitForStore());
    QCOMPARE(text(QStringLiteral("who")), QStringLiteral("Not logged in"));

    type(QStringLiteral("register-username"), QStringLiteral("ana"));
    type(QStringLiteral("register-password"), QStringLiteral("rahasia-1"));
    type(QStringLiteral("register-password2"), QStringLiteral("rahasia-1"));
    click(QStringLiteral("register-button"));
    QTRY_VERIFY_WITH_TIMEOUT(
        text(QStringLiteral("register-message")).contains(QStringLiteral("is registered")), kPatience);

    // The user name field keeps its value, so this registers the same name twice, which must fail.
    type(QStringLiteral("register-password"), QStringLiteral("rahasia-1")); // the same user again
    type(QStringLiteral("register-password2"), QStringLiteral("rahasia-1"));
    click(QStringLiteral("register-button"));
    QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("register-message")).contains(QStringLiteral("failed")), kPatience);

    type(QStringLiteral("login-username"), QStringLiteral("ana"));
    // A wrong password must be refused before the right one is tried.
    type(QStringLiteral("login-password"), QStringLiteral("salah"));
    click(QStringLiteral("login-button"));
    QTRY_VERIFY_WITH_TIMEOUT(
        text(QStringLiteral("login-message")).contains(QStringLiteral("Log in failed")), kPatience);

    type(QStringLiteral("login-password"), QStringLiteral("rahasia-1"));
    click(QStringLiteral("login-button"));
    QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("who")), QStringLiteral("Logged in as ana"), kPatience);
    QCOMPARE(page()->core()->userActive(), QStringLiteral("ana"));
    saveScreenshot(QStringLiteral("logged-in.en.png"));
    QVERIFY(
        js(QStringLiteral("document.getElementById('session-card').className")).toString() == QLatin1String("card"));

    // Logging out returns to a fresh start page.
    click(QStringLiteral("logout-button"));
    // Logging out clears the active user and reloads the start page, where the login card shows
    // again.
    QTRY_COMPARE_WITH_TIMEOUT(page()->core()->userActive(), QString(), kPatience);
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/index.html"))));
    QCOMPARE(text(QStringLiteral("who")), QStringLiteral("Not logged in"));
    QCOMPARE(js(QStringLiteral("document.getElementById('login-card').className")).toString(), QStringLiteral("card"));
}

namespace {

// Sets QUELTO_LANG and installs its translation for one test; the test run's language
// comes back afterwards, also when the test fails half-way.
class LanguageForOneTest {
public:
    // qgetenv returns a null array when the variable is unset, and the destructor then unsets it
    // rather than setting it to an empty value.
    explicit LanguageForOneTest(const QByteArray& language)
        : m_previous(qgetenv("QUELTO_LANG"))
    {
        qputenv("QUELTO_LANG", language);
        m_installed = Translations::install();
    }
    ~LanguageForOneTest()
    {
        if (m_previous.isNull())
            qunsetenv("QUELTO_LANG");
        else
            qputenv("QUELTO_LANG", m_previous);
        // Reinstalls for the restored language, so later tests see the run's texts again.
        Translations::install();
    }
    bool installed() const { return m_installed; }

private:
    QByteArray m_previous;
    bool m_installed = false;
};

} // namespace

void TestWindow::pageSpeaksTheProgramsLanguage_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("notLoggedIn");
    QTest::addColumn<QString>("notLoaded");
    QTest::addColumn<QString>("wrongKey");
    QTest::addColumn<QString>("back");
    QTest::newRow("id") << QByteArray("id") << "Belum masuk"
                        << "Sesi belum dimuat"
                        << "Kunci sesi salah"
                        << "Kembali ke halaman awal";
    QTest::newRow("en") << QByteArray("en") << "Not logged in"
                        << "Session is not loaded"
                        << "Wrong session key"
                        << "Back to the start page";
}

void TestWindow::pageSpeaksTheProgramsLanguage()
{
    QFETCH(QByteArray, language);
    QFETCH(QString, notLoggedIn);
    QFETCH(QString, notLoaded);
    QFETCH(QString, wrongKey);
    QFETCH(QString, back);
    const LanguageForOneTest speaking(language);
    QVERIFY(speaking.installed());
    QVERIFY(waitForStore());
    QSignalSpy loaded(page(), &QWebView::loadFinished);
    // Reloads the start page under the language just installed; the spy shows a load happened, and
    // waitForLoad that it settled on the index page.
    page()->loadPageIndex(true);
    QTRY_VERIFY(loaded.count() >= 1);
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/index.html"))));

    QCOMPARE(js(QStringLiteral("QueltoLib.language()")).toString(), QString::fromLatin1(language));
    QCOMPARE(js(QStringLiteral("document.documentElement.lang")).toString(), QString::fromLatin1(language));
    QCOMPARE(text(QStringLiteral("who")), notLoggedIn);
    saveScreenshot(QStringLiteral("start-page.%1.png").arg(QString::fromLatin1(language)));

    // The controller's refusals, as the page receives them.
    const auto refusalOnThePage = [this](const QString& ctx) {
        // Polls window.said for up to 5 s, where null means no answer yet; if none comes, the
        // result is empty and the comparison fails.
        js(QStringLiteral("window.said = null; QueltoLib.request('save', 'saved', %1, 5000)"
                          ".then(function (answer) { window.said = answer.errorMessage; })")
                .arg(ctx));
        QElapsedTimer timer;
        timer.start();
        while (js(QStringLiteral("window.said")).isNull() && timer.elapsed() < 5000)
            QTest::qWait(20);
        return js(QStringLiteral("window.said")).toString();
    };
    // No session is loaded yet, so the save is refused with the not-loaded text.
    QCOMPARE(refusalOnThePage(QStringLiteral("{ owner: 'ana', objId: 'T1' }")), notLoaded);
    auto* session = new StorageCipher;
    QVERIFY(session->open(m_ws->path().toUtf8() + "::session", "session-pass"));
    // The session name ties the session to object T1, so a save for T2 is refused with the
    // wrong-key text.
    page()->core()->setSession(session);
    page()->core()->setUserSessionName(QStringLiteral("ana:T1"));
    QCOMPARE(refusalOnThePage(QStringLiteral("{ owner: 'ana', objId: 'T2' }")), wrongKey);

    // The error page too.
    emit page()->core()->loadPage({ { QStringLiteral("rootUrl"), QStringLiteral("https://tender.example/") } });
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/error.html"))));
    QCOMPARE(text(QStringLiteral("back")), back);
}

void TestWindow::everyDocumentGetsTheControllerAndHelpers()
{
    // The controller and helper objects exist on the start page, which also reports a fixed user
    // agent.
    QCOMPARE(js(QStringLiteral("typeof Quelto")).toString(), QStringLiteral("object"));
    QCOMPARE(js(QStringLiteral("typeof QueltoLib")).toString(), QStringLiteral("object"));
    QCOMPARE(js(QStringLiteral("navigator.userAgent")).toString(), QStringLiteral("Quelto ZEPA TPRA RI v0.0.1"));
    // Loading another local page must inject them again.
    page()->loadPageBlank();
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/blank.html"))));
    QCOMPARE(js(QStringLiteral("typeof Quelto")).toString(), QStringLiteral("object"));
    QCOMPARE(js(QStringLiteral("typeof moment")).toString(), QStringLiteral("function"));
    QCOMPARE(js(QStringLiteral("typeof QueltoLib.request")).toString(), QStringLiteral("function"));
    // pickTexts picks the en text here and falls back to the id text when en is missing.
    QCOMPARE(js(QStringLiteral("QueltoLib.pickTexts({ id: 'i', en: 'e' })")).toString(), QStringLiteral("e"));
    QCOMPARE(js(QStringLiteral("QueltoLib.pickTexts({ id: 'i' })")).toString(), QStringLiteral("i"));
    QTRY_VERIFY(page()->pageObject());
    const PageObject* first = page()->pageObject();
    page()->loadPageBlank();
    QTest::qWait(300);
    // A later load keeps the same page object instead of creating a new one.
    QCOMPARE(page()->pageObject(), first);
}

void TestWindow::roleScriptsFollowThePageTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("role");
    // Title matching ignores letter case; a title with both role words yields peserta; a DEV mark
    // in any case, a title without the leading name, or the bare name alone gives no role.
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
    StandInService service;
    QVERIFY(service.start());
    service.setContent(QStringLiteral("/role"), htmlPage(title), "text/html");
    QVERIFY(openServicePage(service.url(QStringLiteral("/role"))));
    // Gives scripts injected after the load time to add the role marker.
    QTest::qWait(50);
    // Reads the marker element's data-role, or an empty string when no marker was added.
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
    // The service answers only after 3,000 ms, the watchdog fires every 400 ms, and the wait below
    // allows 2,500 ms, so reaching the error page shows that the watchdog ended the load, not the
    // answer.
    service.setDelay(QStringLiteral("/slow"), 3000);
    page()->setWatchdogInterval(400);
    emit page()->core()->loadPage(
        { { QStringLiteral("rootUrl"), service.url(QStringLiteral("/slow")) }, { QStringLiteral("token"), "t0k" } });
    QVERIFY(waitForLoad(Page::localPageUrl(QStringLiteral("html/error.html")), 2500));
    QCOMPARE(text(QStringLiteral("back")), QStringLiteral("Back to the start page"));
}

void TestWindow::servicePageGetsOnlyTheAccessToken()
{
    StandInService service;
    QVERIFY(service.start());
    service.setContent(QStringLiteral("/tender"),
        "<html><head><title>Quelto Peserta</title></head><body>ok</body></html>", "text/html");
    // Static because a QtMessageHandler is a plain function pointer, so the lambda may not
    // capture.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { lines.append(message); });
    // Turns on every debug line of the window's own categories, so a token in any of them would be
    // caught.
    QLoggingCategory::setFilterRules(QStringLiteral("quelto.*=true"));

    const QString token = QStringLiteral("tok-SECRET-123");
    // The stale query on the root address must not reach the service.
    emit page()->core()->loadPage({ { QStringLiteral("rootUrl"), service.url(QStringLiteral("/tender?stale=1")) },
        { QStringLiteral("token"), token } });
    QUrl expected = service.url(QStringLiteral("/tender?access_token=") + token);
    const bool loaded = waitForLoad(expected);
    // Logging is restored before QVERIFY, so a failed load does not leave the handler installed.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    QVERIFY(loaded);

    QCOMPARE(page()->core()->accessToken(), token);
    const QList<StandInService::Request> received = service.received();
    QVERIFY(!received.isEmpty());
    QCOMPARE(received.first().target, QStringLiteral("/tender?access_token=") + token);
    QVERIFY(received.first().signatureValid);
    // The role marker shows that the service page got the injected scripts.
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

namespace {

// A page of another site that tells its own server whether it could see the controller.
const char* const kReportingPage
    = "<!DOCTYPE html><html><head><title>elsewhere</title></head><body><script>"
      "var parentSees; try { parentSees = typeof parent.Quelto; } catch (e) { parentSees = 'blocked'; }"
      "var r = new XMLHttpRequest(); r.open('GET', '/report?quelto=' + typeof Quelto + '&parent=' + parentSees, false);"
      "r.send();</script></body></html>";

// What the reporting pages of a server said, one "quelto=...&parent=..." per document.
QStringList reports(const StandInService& server)
{
    // Keeps only the requests to /report, in the order they arrived.
    QStringList said;
    for (const StandInService::Request& request : server.received()) {
        if (request.url.path() == QLatin1String("/report"))
            said << request.url.query();
    }
    return said;
}

} // namespace

void TestWindow::linksToOtherSitesGoToTheBrowser_data()
{
    // How the service page leaves for the other site; {other} is its address.
    QTest::addColumn<QString>("body");
    // The three rows leave by a clicked link, by a script setting location, and by a server
    // redirect through /jump.
    QTest::newRow("followed link")
        << "<a id='away' href='{other}'>away</a>"
           "<script>setTimeout(function () { document.getElementById('away').click(); }, 50);"
           "</script>";
    QTest::newRow("script moves the page") << "<script>setTimeout(function () { location.href = '{other}'; }, 50);"
                                              "</script>";
    QTest::newRow("server redirect") << "<script>setTimeout(function () { location.href = '/jump'; }, 50);</script>";
}

void TestWindow::linksToOtherSitesGoToTheBrowser()
{
    QFETCH(QString, body);
    StandInService service;
    StandInService other;
    QVERIFY(service.start());
    QVERIFY(other.start());
    const QUrl away = other.url(QStringLiteral("/elsewhere?x=1"));
    other.setContent(QStringLiteral("/elsewhere"), kReportingPage, "text/html");
    other.setContent(QStringLiteral("/report"), "ok", "text/plain");
    service.setContent(QStringLiteral("/tender"),
        htmlPage(QStringLiteral("Quelto Peserta"), QString(body).replace(QStringLiteral("{other}"), away.toString())),
        "text/html");
    service.setRedirect(QStringLiteral("/jump"), away.toString());
    QList<QUrl> opened;
    // Records links handed to the system browser instead of opening them.
    page()->setBrowserOpener([&opened](const QUrl& url) { opened << url; });

    const QUrl tender = service.url(QStringLiteral("/tender"));
    QVERIFY(openServicePage(tender));
    QCOMPARE(js(QStringLiteral("typeof Quelto")).toString(), QStringLiteral("object"));
    // Exactly one hand-over, with the full address including its query.
    QTRY_COMPARE_WITH_TIMEOUT(opened, QList<QUrl> { away }, kPatience);
    QTest::qWait(300);
    // The view stays on the service page; the query is compared away because the window adds the
    // token to it.
    QCOMPARE(page()->url().adjusted(QUrl::RemoveQuery), tender);
    QCOMPARE(js(QStringLiteral("typeof Quelto")).toString(), QStringLiteral("object"));
    // An empty report list means the other site's page never ran inside the window.
    QCOMPARE(reports(other), QStringList());
}

void TestWindow::framesOfOtherSitesGetNoController()
{
    StandInService service;
    StandInService other;
    QVERIFY(service.start());
    QVERIFY(other.start());
    other.setContent(QStringLiteral("/elsewhere"), kReportingPage, "text/html");
    other.setContent(QStringLiteral("/report"), "ok", "text/plain");
    service.setContent(QStringLiteral("/framed"),
        htmlPage(QStringLiteral("Quelto Peserta"),
            QStringLiteral("<iframe src='%1'></iframe>").arg(other.url(QStringLiteral("/elsewhere")).toString())),
        "text/html");
    QList<QUrl> opened;
    page()->setBrowserOpener([&opened](const QUrl& url) { opened << url; });

    QVERIFY(openServicePage(service.url(QStringLiteral("/framed"))));
    // The framed page does load inside the window and reports exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(reports(other).size(), 1, kPatience);
    const QString said = reports(other).first();
    // Inside the frame the controller is undefined, and its probe of the parent sees undefined or
    // blocked, never the object.
    QVERIFY2(said.startsWith(QLatin1String("quelto=undefined&parent=")), qPrintable(said));
    QVERIFY2(!said.endsWith(QLatin1String("object")), qPrintable(said));
    QCOMPARE(js(QStringLiteral("typeof Quelto")).toString(), QStringLiteral("object"));
    // A frame is not a navigation away, so nothing goes to the browser.
    QCOMPARE(opened, QList<QUrl>());
}

void TestWindow::serviceAddressOverPlainHttp_data()
{
    // {service} is a stand-in on loopback.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("allowPlainHttp");
    QTest::addColumn<bool>("refused");
    // A null setting means the variable is unset; only "1" lets plain HTTP to another machine
    // through, while loopback and https pass without it.
    QTest::newRow("another machine") << "http://tender.invalid/" << QByteArray() << true;
    QTest::newRow("another machine, setting 0") << "http://10.11.12.13:8080/" << QByteArray("0") << true;
    QTest::newRow("another machine, setting 1") << "http://tender.invalid/" << QByteArray("1") << false;
    QTest::newRow("loopback") << "{service}" << QByteArray() << false;
    QTest::newRow("https elsewhere") << "https://tender.invalid/" << QByteArray() << false;
}

void TestWindow::serviceAddressOverPlainHttp()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, allowPlainHttp);
    QFETCH(bool, refused);
    StandInService service;
    QVERIFY(service.start());
    service.setContent(QStringLiteral("/"), htmlPage(QStringLiteral("service")), "text/html");
    address.replace(QStringLiteral("{service}"), service.url().toString());
    if (allowPlainHttp.isNull())
        qunsetenv("QUELTO_ALLOW_PLAIN_HTTP");
    else
        qputenv("QUELTO_ALLOW_PLAIN_HTTP", allowPlainHttp);
    QSignalSpy refusals(page()->core(), &Core::loadPageRefused);

    // As the person does it on the start page.
    type(QStringLiteral("service-url"), address);
    type(QStringLiteral("service-token"), QStringLiteral("t0k"));
    click(QStringLiteral("service-button"));
    // Unset straight after the click, since the refusal is decided during it, as the immediate
    // count check shows, and the setting must not leak into later tests.
    qunsetenv("QUELTO_ALLOW_PLAIN_HTTP");
    if (refused) {
        QCOMPARE(refusals.count(), 1);
        QVERIFY2(text(QStringLiteral("service-message")).contains(QStringLiteral("would travel unencrypted")),
            qPrintable(text(QStringLiteral("service-message"))));
        // Waits so that any load that slipped through would have changed the URL.
        QTest::qWait(200);
        QCOMPARE(page()->url(), Page::localPageUrl(QStringLiteral("html/index.html")));
        QVERIFY(page()->core()->accessToken().isEmpty());
    } else {
        QCOMPARE(refusals.count(), 0);
        // Handed over to the page host, which took the token and set off.
        QCOMPARE(page()->core()->accessToken(), QStringLiteral("t0k"));
    }
}

void TestWindow::droppedLinks_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("reported");
    // http and https links qualify, while a local file and ftp do not; in a list the first
    // qualifying link counts, and in HTML the anchor's href is used.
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
    // Urls and HTML are set only when a row gives them, so each source is tested on its own.
    if (!list.isEmpty())
        mime.setUrls(list);
    if (!html.isEmpty())
        mime.setHtml(html);
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page(), &enter);
    // Drag enter is accepted, and linkEntered emitted once, only when some link qualifies.
    QCOMPARE(enter.isAccepted(), !reported.isEmpty());
    QCOMPARE(entered.count(), reported.isEmpty() ? 0 : 1);

    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { lines.append(message); });
    // Debug output is captured only around the drop, where the link is parsed.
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

    // With drops off, a paste is ignored; this is checked right after the key sequence.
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
    // With drops off, a clipboard change is not announced; processEvents delivers the clipboard's
    // change notification before the count is checked.
    QApplication::clipboard()->setText(QStringLiteral("https://svc/early"));
    QCoreApplication::processEvents();
    QCOMPARE(announced.count(), 0);

    core->parentAcceptDrops({ { QStringLiteral("acceptDrops"), true } });
    QVERIFY(page()->acceptDrops());
    // Once drops are on, every change is announced with whether the text is a link: false for
    // plain words, true for an https address.
    QApplication::clipboard()->setText(QStringLiteral("just some words"));
    QTRY_COMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toBool(), false);
    QApplication::clipboard()->setText(QStringLiteral("https://svc/link"));
    QTRY_COMPARE(announced.count(), 2);
    QCOMPARE(announced.at(1).at(0).toBool(), true);
}

QTEST_MAIN(TestWindow)
#include "test_window.moc"
