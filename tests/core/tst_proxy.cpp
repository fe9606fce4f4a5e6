/*
 * Qt Test cases for the three proxy choices Core offers: no proxy, automatic and manual. Each case
 * checks the same three results: the JSON text Core reports, the copy stored under "<user>:proxy"
 * and the QNetworkProxy application proxy in force. Every case builds its own CoreFixture, and
 * init clears the proxy environment and the application proxy first. The automatic choice reports
 * its result later through systemProxyChecked, so the cases wait for that signal with
 * waitForSignals before they check anything.
 */
#include "CoreFixture.h"
#include "SignalWait.h"

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QtTest>

namespace {

// The system proxy as the environment of this process describes it.
void useSystemProxy(const QByteArray& url)
{
    // Both spellings of each variable are cleared because either one may be read; without this, a
    // proxy left in the environment of the test run would change the automatic results.
    for (const char* name :
        { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
        qunsetenv(name);
    // An empty url leaves no proxy variable at all, which is the "no system proxy" case of the
    // data rows.
    if (!url.isEmpty())
        qputenv("http_proxy", url);
}

} // namespace

class ProxyTest : public QObject {
    Q_OBJECT

private slots:
    // init runs before every test slot, so a proxy that one case sets through the environment or
    // the application never reaches the next case.
    void init()
    {
        useSystemProxy(QByteArray());
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    }

    void fixedTexts()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        // Created before setNoProxy, so the count of 2 checked later means setNoProxy and
        // setAutoProxy each emitted once.
        QSignalSpy changed(f.core, &Core::proxyJsonChanged);
        QSignalSpy page(f.core, &Core::pageNeedProxy);
        QVERIFY(f.core->setNoProxy());
        QCOMPARE(f.core->proxyJson(), QString("{\"type\" : \"noproxy\"}"));
        QCOMPARE(CoreFixture::storedText(f.appStore->get("ana:proxy")), QString("{\"type\" : \"noproxy\"}"));
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
        // Choosing no proxy also hands the proxy to the page exactly once.
        QCOMPARE(page.count(), 1);

        QSignalSpy checked(f.core, &Core::systemProxyChecked);
        f.core->setAutoProxy();
        QCOMPARE(f.core->proxyJson(), QString("{\"type\" : \"auto\"}"));
        QCOMPARE(changed.count(), 2);
        // init cleared the environment, so the system check finds nothing and reports NoProxy.
        QVERIFY(waitForSignals(checked));
        QCOMPARE(checked.first().first().toInt(), int(QNetworkProxy::NoProxy));
    }

    void autoFollowsTheSystem()
    {
        CoreFixture f;
        useSystemProxy("http://127.0.0.1:3128");
        QThread* pageProxyThread = nullptr;
        QNetworkProxy pageProxy;
        // f.host is the context object, so the lambda runs on that object's thread and not on the
        // thread that emits the signal.
        connect(f.core, &Core::pageNeedProxy, &f.host, [&](const QNetworkProxy& proxy) {
            pageProxyThread = QThread::currentThread();
            pageProxy = proxy;
        });
        QSignalSpy checked(f.core, &Core::systemProxyChecked);
        f.core->setAutoProxy();
        // Nothing has arrived yet right after setAutoProxy: the system check finishes later,
        // through the event loop.
        QVERIFY(checked.isEmpty());
        QVERIFY(waitForSignals(checked));
        QCOMPARE(checked.first().first().toInt(), int(QNetworkProxy::HttpProxy));
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QString("127.0.0.1"));
        QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(3128));
        // The worker's signal reached the page's side on the GUI thread.
        QTRY_COMPARE(pageProxyThread, qApp->thread());
        QCOMPARE(pageProxy.port(), quint16(3128));
    }

    void manual()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        // Here the port is an int; the later calls pass "8080" as text, and both forms are
        // accepted.
        QVERIFY(f.core->setManualProxy({ { "host", "proxy.local" }, { "port", 3128 } }));
        // The text is parsed and compared as a map, so the key order and spacing of the JSON
        // writer do not matter.
        const QVariantMap stored = QJsonDocument::fromJson(f.core->proxyJson().toUtf8()).toVariant().toMap();
        QCOMPARE(stored, (QVariantMap { { "host", "proxy.local" }, { "port", 3128 }, { "type", "manual" } }));
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QString("proxy.local"));

        // A user without a password changes nothing.
        QSignalSpy changed(f.core, &Core::proxyJsonChanged);
        QVERIFY(
            !f.core->setManualProxy({ { "host", "other" }, { "port", "8080" }, { "user", "u" }, { "password", "" } }));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QString("proxy.local"));

        // With both user and password given, all four fields reach the application proxy.
        QVERIFY(
            f.core->setManualProxy({ { "host", "other" }, { "port", "8080" }, { "user", "u" }, { "password", "p" } }));
        QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(8080));
        QCOMPARE(QNetworkProxy::applicationProxy().user(), QString("u"));
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QString("p"));
    }

    // A choice the store does not keep would be gone at the next login: not a success.
    void choiceThatIsNotStoredIsReported()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        QVERIFY(f.core->setNoProxy());
        // After the store is closed, saving the choice fails.
        f.appStore->close();
        QVERIFY(!f.core->setManualProxy({ { "host", "proxy.local" }, { "port", 3128 } }));
        // The call reports failure, yet the proxy is already in force for this process; only the
        // stored choice is missing.
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QString("proxy.local"));
        QVERIFY(!f.core->setNoProxy());
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    }

    // A login applies the stored choice of the user who logs in.
    void reappliedAtLogin_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<int>("appliedType");
        QTest::addColumn<int>("doneType"); // -2: no checkingProxyDone
        // The type columns hold QNetworkProxy::ProxyType values: 1 is Socks5Proxy, 2 is NoProxy
        // and 3 is HttpProxy.
        QTest::newRow("auto, no system proxy") << QByteArray("{\"type\" : \"auto\"}") << QByteArray() << 2 << 2;
        QTest::newRow("auto, system proxy")
            << QByteArray("{\"type\" : \"auto\"}") << QByteArray("http://127.0.0.1:3128") << 3 << 3;
        QTest::newRow("manual") << QByteArray("{ \"host\" : \"p.local\", \"port\" : 81, \"type\" : \"manual\" }")
                                << QByteArray() << 3 << -2;
        QTest::newRow("no proxy") << QByteArray("{\"type\" : \"noproxy\"}") << QByteArray() << 2 << -2;
        // The proxy in force before the login (SOCKS 5) stays.
        QTest::newRow("not json") << QByteArray("{broken") << QByteArray() << 1 << -2;
    }
    void reappliedAtLogin()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, system);
        QFETCH(int, appliedType);
        QFETCH(int, doneType);
        CoreFixture f;
        f.logIn("ana", "pw");
        // The user logs out first, so the login below reads the text written next instead of a
        // choice already applied.
        f.core->userLogout({});
        f.appStore->set("ana:proxy", stored);
        useSystemProxy(system);
        // This SOCKS 5 proxy is the marker: if it is still in force after the login, nothing was
        // applied.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "before.local", 1080));

        QSignalSpy checking(f.core, &Core::checkingProxy);
        QSignalSpy done(f.core, &Core::checkingProxyDone);
        QSignalSpy loggedIn(f.core, &Core::userLoggedIn);
        f.core->userLogin({ { "username", "ana" }, { "password", "pw" } });
        QVERIFY(waitForSignals(loggedIn));
        // Every login announces one check, but checkingProxyDone comes only for the automatic
        // rows.
        QCOMPARE(checking.count(), 1);
        QCOMPARE(done.isEmpty() ? -2 : done.first().first().toInt(), doneType);
        QCOMPARE(int(QNetworkProxy::applicationProxy().type()), appliedType);
        // The user's choice itself stays as it was stored.
        QCOMPARE(CoreFixture::storedText(f.appStore->get("ana:proxy")).toLatin1(), stored);
    }
};

QTEST_MAIN(ProxyTest)
#include "tst_proxy.moc"
