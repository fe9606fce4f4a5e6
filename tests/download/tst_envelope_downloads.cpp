// The committee's package downloads through the controller, with the real download plugin
// from plugins/bin fetching from the stand-in service.
#include "EnvelopeFixture.h"
#include "FileServing.h"
#include "LogCapture.h"
#include "StandInService.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUrlQuery>
#include <QtTest>

namespace {

// This exact text is sent as the access token in every request. accessTokenNeverReachesTheLog
// searches each log line for it, so it must not appear in logs by chance.
const QString kToken = QStringLiteral("CommitteeToken77");

// extra is copied in after url and owner, so it can add fields such as filePath or force, or
// override either key.
QVariantMap package(const QString& url, const QString& bidder, const QVariantMap& extra = {})
{
    QVariantMap map { { QStringLiteral("url"), url }, { QStringLiteral("owner"), bidder } };
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        map[it.key()] = it.value();
    return map;
}

// Starts from EnvelopeFixture::tender with envelope "harga" and kToken, then lets extra overwrite
// keys; for example {accessToken: ""} produces the "no access token" row.
QVariantMap request(const QVariantList& packages, const QVariantMap& extra = {})
{
    QVariantMap ctx = EnvelopeFixture::tender({ { QStringLiteral("envelope"), QStringLiteral("harga") },
        { QStringLiteral("accessToken"), kToken }, { QStringLiteral("packages"), packages } });
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        ctx[it.key()] = it.value();
    return ctx;
}

// Same hex form as the "hash" field of answer items, so expected and reported digests compare as
// plain strings.
QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Returns an empty array when the file cannot be read; initTestCase then fails on its
// leading-bytes check rather than later on a content mismatch.
QByteArray sealedPackage()
{
    QFile file(QStringLiteral(QUELTO_TEST_DATA_DIR "/packages/two-categories.rhs"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test builds its own EnvelopeFixture, but m_service and its served paths last for the whole
// class. Tests that count received requests therefore call clearReceived first.
class TestEnvelopeDownloads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void pathsFromThePageStayInTheWorkspace_data();
    void pathsFromThePageStayInTheWorkspace();
    void targetsAndTokens_data();
    void targetsAndTokens();
    void threeBiddersOneCombinedAnswer();
    void invalidSecondUrlStopsTheQueueing();
    void singleDownload();
    void accessTokenNeverReachesTheLog();

private:
    // Started once in initTestCase. It serves three paths: the sealed package, an HTML page and a
    // 404.
    StandInService m_service;
    QByteArray m_sealed;
    // Served with a normal response as text/html, so fetching it counts as a finished transfer
    // even though it is not a sealed package.
    QByteArray m_errorPage = "<html><body>Sesi anda telah berakhir</body></html>";
};

void TestEnvelopeDownloads::initTestCase()
{
    // Every later test builds its addresses with m_service.url, so a failed start stops the whole
    // class here.
    QVERIFY(m_service.start());
    m_sealed = sealedPackage();
    QVERIFY(m_sealed.startsWith("\x02\x03QLT"));
    m_service.setContent(QStringLiteral("/pkg/sealed"), m_sealed);
    m_service.setContent(QStringLiteral("/pkg/error-page"), m_errorPage, "text/html");
    m_service.setStatus(QStringLiteral("/pkg/missing"), 404, "no such package");
}

void TestEnvelopeDownloads::refusals_data()
{
    QTest::addColumn<QVariantMap>("ctx");
    QTest::addColumn<QString>("sessionName");
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<QString>("message");

    // This address only has to be well formed, because every row expects a refusal message rather
    // than a transfer result.
    const QVariantList one { package(QStringLiteral("http://127.0.0.1:1/p"), QStringLiteral("b1")) };
    QTest::newRow("no packages") << request({}) << "u1:t1" << true << "packages are required";
    QTest::newRow("no session store") << request(one) << "u1:t1" << false << "session is not loaded";
    // Both an empty session name and another tender's name ("u1:t2") must be refused with the same
    // message.
    QTest::newRow("no session name") << request(one) << "" << true << "Wrong session key";
    QTest::newRow("another tender's session") << request(one) << "u1:t2" << true << "Wrong session key";
    QTest::newRow("no access token") << request(one, { { "accessToken", "" } }) << "u1:t1" << true
                                     << "AccessToken is invalid";
    QTest::newRow("no envelope") << request(one, { { "envelope", "" } }) << "u1:t1" << true << "Identifier is required";
    // The bracket is never closed, so the address does not parse; this refusal is tied to the
    // package.
    QTest::newRow("invalid url") << request({ package(QStringLiteral("http://[::1"), "b1") }) << "u1:t1" << true
                                 << "Url is invalid";
    QTest::newRow("no bidder") << request({ package(QStringLiteral("http://127.0.0.1:1/p"), "") }) << "u1:t1" << true
                               << "Package owner is invalid";
}

void TestEnvelopeDownloads::refusals()
{
    QFETCH(QVariantMap, ctx);
    QFETCH(QString, sessionName);
    QFETCH(bool, withSession);
    QFETCH(QString, message);

    // The fixture is built with false and openSession is called only for rows that want it, so the
    // "no session store" row runs with no store open.
    EnvelopeFixture f(false);
    if (withSession)
        f.openSession(sessionName);
    // Emits "download" and waits up to 2000 ms for "downloaded"; a refusal is expected well within
    // that time.
    const QVariantMap answer = f.ask("download", "downloaded", ctx, 2000);
    QCOMPARE(answer.value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(answer.value(QStringLiteral("errorMessage")).toString(), message);
    // Only url and owner refusals belong to one package and carry statusIndex. Each such row has a
    // single package, so the index is 0. Request-level refusals must not carry the key.
    const bool perPackage = message.startsWith(QLatin1String("Url")) || message.startsWith(QLatin1String("Package"));
    QCOMPARE(answer.contains(QStringLiteral("statusIndex")), perPackage);
    if (perPackage)
        QCOMPARE(answer.value(QStringLiteral("statusIndex")).toInt(), 0);
}

// Each row places one name that leads out of the workspace either in the request (requestExtra),
// in the second package (packageExtra) or in its bidder. @WS@ stands for the workspace path and is
// replaced in the test.
void TestEnvelopeDownloads::pathsFromThePageStayInTheWorkspace_data()
{
    QTest::addColumn<QVariantMap>("requestExtra");
    QTest::addColumn<QVariantMap>("packageExtra");
    QTest::addColumn<QString>("bidder");

    QTest::newRow("filePath outside the workspace")
        << QVariantMap() << QVariantMap { { "filePath", "/tmp/quelto-elsewhere.rhs" } } << "b1";
    QTest::newRow("filePath climbing out with ..")
        << QVariantMap() << QVariantMap { { "filePath", "@WS@/data/../../outside.rhs" } } << "b1";
    QTest::newRow("filePath through a link leading out")
        << QVariantMap() << QVariantMap { { "filePath", "@WS@/out-link/pkg.rhs" } } << "b1";
    QTest::newRow("relative filePath") << QVariantMap() << QVariantMap { { "filePath", "pkg.rhs" } } << "b1";
    QTest::newRow("bidder climbing out") << QVariantMap() << QVariantMap() << "../../b1";
    QTest::newRow("bidder with a slash") << QVariantMap() << QVariantMap() << "b1/x";
    QTest::newRow("envelope climbing out") << QVariantMap { { "envelope", "../../../x" } } << QVariantMap() << "b1";
    QTest::newRow("owner climbing out") << QVariantMap { { "owner", ".." } } << QVariantMap() << "b1";
    QTest::newRow("prefix climbing out") << QVariantMap { { "prefix", "p1/../../.." } } << QVariantMap() << "b1";
}

void TestEnvelopeDownloads::pathsFromThePageStayInTheWorkspace()
{
    QFETCH(QVariantMap, requestExtra);
    QFETCH(QVariantMap, packageExtra);
    QFETCH(QString, bidder);

    EnvelopeFixture f;
    QTemporaryDir outside;
    // Creates a link inside the workspace that points to a temporary directory outside it. Writing
    // through the link puts "keep me" at victim, outside the workspace.
    QVERIFY(QFile::link(outside.path(), f.ws.filePath(QStringLiteral("out-link"))));
    const QString victim = outside.filePath(QStringLiteral("pkg.rhs"));
    QVERIFY(!f.ws.writeFile(QStringLiteral("out-link/pkg.rhs"), "keep me").isEmpty());
    if (packageExtra.contains(QStringLiteral("filePath")))
        packageExtra[QStringLiteral("filePath")]
            = packageExtra.value(QStringLiteral("filePath")).toString().replace(QStringLiteral("@WS@"), f.ws.path());
    // "force" would delete whatever the target names: a refused target must stay untouched.
    packageExtra[QStringLiteral("force")] = true;
    // A valid package from b0 comes first, so a package-level refusal shows up as statusIndex 1
    // and a request-level one as 0.
    QVariantMap ctx = request({ package(m_service.url(QStringLiteral("/pkg/sealed")).toString(), QStringLiteral("b0")),
        package(m_service.url(QStringLiteral("/pkg/sealed")).toString(), bidder, packageExtra) });
    for (auto it = requestExtra.constBegin(); it != requestExtra.constEnd(); ++it)
        ctx[it.key()] = it.value();
    // The session name becomes "..:t1" to match the request's owner, so the session-key check
    // passes and the refusal has to come from the path check.
    if (requestExtra.contains(QStringLiteral("owner"))) // the session follows the request's owner
        f.core->setUserSessionName(requestExtra.value(QStringLiteral("owner")).toString() + QStringLiteral(":t1"));

    QSignalSpy finished(f.core, SIGNAL(downloadFinished(QVariantMap)));
    const QVariantMap answer = f.ask("download", "downloaded", ctx, 2000);
    QCOMPARE(answer.value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(answer.value(QStringLiteral("errorMessage")).toString(), QStringLiteral("File path is invalid"));
    // Names of the whole request fail at the first package; a package's own path at its own.
    const int expectedIndex = requestExtra.isEmpty() ? 1 : 0;
    QCOMPARE(answer.value(QStringLiteral("statusIndex")).toInt(), expectedIndex);
    if (expectedIndex == 1) // the package queued before the refusal still arrives
        QVERIFY(waitForSignals(finished));
    // The file reached through the link keeps its content and still exists, so the refused target
    // with force set deleted nothing.
    QCOMPARE(f.ws.readFile(QStringLiteral("out-link/pkg.rhs")), QByteArray("keep me"));
    QVERIFY(QFile::exists(victim));
}

// Each row gives the expected target relative to the workspace for one way of choosing it.
void TestEnvelopeDownloads::targetsAndTokens_data()
{
    QTest::addColumn<QVariantMap>("requestExtra");
    QTest::addColumn<QVariantMap>("packageExtra");
    QTest::addColumn<QString>("target");

    // Default layout is
    // data/biddings/<owner>/<tender>/<bidder>/downloads/{bidder}-{tender}-{envelope}.rhs; here u1,
    // t1, b7 and harga.
    QTest::newRow("owner and tender folders")
        << QVariantMap() << QVariantMap() << "data/biddings/u1/t1/b7/downloads/{b7}-{t1}-{harga}.rhs";
    // With prefix p1, the prefix folder takes the place of the owner and tender folders.
    QTest::newRow("prefix folder") << QVariantMap { { "prefix", "p1" } } << QVariantMap()
                                   << "data/biddings/p1/b7/downloads/{b7}-{t1}-{harga}.rhs";
    QTest::newRow("the page's own path") << QVariantMap() << QVariantMap { { "filePath", "@WS@/mine/b7.rhs" } }
                                         << "mine/b7.rhs";
    QTest::newRow("force replaces an older file")
        << QVariantMap() << QVariantMap { { "force", true }, { "filePath", "@WS@/older/b7.rhs" } } << "older/b7.rhs";
}

void TestEnvelopeDownloads::targetsAndTokens()
{
    QFETCH(QVariantMap, requestExtra);
    QFETCH(QVariantMap, packageExtra);
    QFETCH(QString, target);

    EnvelopeFixture f;
    // Written for every row, but only the force row targets it.
    f.ws.writeFile(QStringLiteral("older/b7.rhs"), "an older download");
    if (packageExtra.contains(QStringLiteral("filePath")))
        packageExtra[QStringLiteral("filePath")]
            = packageExtra.value(QStringLiteral("filePath")).toString().replace(QStringLiteral("@WS@"), f.ws.path());
    // The address already has the query x=1. additionalKeys names "round", so the request's round
    // value 2 must appear in the answer item.
    QVariantMap ctx
        = request({ package(m_service.url(QStringLiteral("/pkg/sealed?x=1")).toString(), "b7", packageExtra) },
            { { QStringLiteral("additionalKeys"), QStringList { QStringLiteral("round") } },
                { QStringLiteral("round"), 2 } });
    for (auto it = requestExtra.constBegin(); it != requestExtra.constEnd(); ++it)
        ctx[it.key()] = it.value();
    // Cleared so that the count of one received request covers only this test.
    m_service.clearReceived();

    const QVariantMap answer = f.ask("download", "downloaded", ctx);
    QVERIFY2(answer.value(QStringLiteral("success")).toBool(),
        qPrintable(answer.value(QStringLiteral("errorMessage")).toString()));
    const QVariantMap item = answer.value(QStringLiteral("data")).toList().value(0).toMap();
    QCOMPARE(item.value(QStringLiteral("filePath")).toString(), f.ws.filePath(target));
    QCOMPARE(item.value(QStringLiteral("round")).toInt(), 2);
    QCOMPARE(item.value(QStringLiteral("packageOwner")).toString(), QStringLiteral("b7"));
    QCOMPARE(f.ws.readFile(target), m_sealed);
    // The token follows the query the address already had.
    const QList<StandInService::Request> received = m_service.received();
    QCOMPARE(received.size(), 1);
    // The token is appended after the existing query as access_token, not put in place of it.
    QCOMPARE(received.first().url.query(), QStringLiteral("x=1&access_token=") + kToken);
}

void TestEnvelopeDownloads::threeBiddersOneCombinedAnswer()
{
    EnvelopeFixture f;
    // The first bidder's package arrives last, so the answer must wait for it.
    FileServing slow;
    // Serves the file in 32-byte pieces with 25 ms between them, so b1, queued first, finishes
    // last.
    slow.chunkSize = 32;
    slow.chunkDelayMs = 25;
    const QString sealedFile = f.ws.writeFile(QStringLiteral("served/sealed.rhs"), m_sealed);
    serveFile(m_service, QStringLiteral("/pkg/slow-sealed"), sealedFile, slow);

    QSignalSpy answers(f.core, SIGNAL(downloaded(QVariantMap)));
    QSignalSpy finished(f.core, SIGNAL(downloadFinished(QVariantMap)));
    QSignalSpy errors(f.core, SIGNAL(downloadError(QVariantMap)));
    QSignalSpy started(f.core, SIGNAL(downloadStarted(QVariantMap)));
    // Emitted directly so the four spies are attached before any signal can come back.
    emit f.core->download(request({ package(m_service.url(QStringLiteral("/pkg/slow-sealed")).toString(), "b1"),
        package(m_service.url(QStringLiteral("/pkg/error-page")).toString(), "b2"),
        package(m_service.url(QStringLiteral("/pkg/missing")).toString(), "b3") }));
    QVERIFY(waitForSignals(answers, 1, 30000));
    // The extra wait lets any late duplicate answer or signal arrive before the counts are
    // checked.
    QTest::qWait(300);
    QCOMPARE(answers.size(), 1);
    // All three packages start and finish; only the 404 raises downloadError.
    QCOMPARE(finished.size(), 3);
    QCOMPARE(started.size(), 3);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toMap().value(QStringLiteral("packageOwner")).toString(), QStringLiteral("b3"));
    // The last finish is b1, so the single answer was sent only after the slowest package.
    QCOMPARE(finished.last().first().toMap().value(QStringLiteral("packageOwner")).toString(), QStringLiteral("b1"));

    const QVariantMap answer = answers.first().first().toMap();
    // One failed package makes the overall answer fail. The status map still records per index
    // that the HTML page transferred (true) and the 404 did not (false).
    QCOMPARE(answer.value(QStringLiteral("success")).toBool(), false);
    QVERIFY(!answer.value(QStringLiteral("errorMessage")).toString().isEmpty());
    QCOMPARE(answer.value(QStringLiteral("total")).toInt(), 3);
    const QVariantMap status = answer.value(QStringLiteral("status")).toMap();
    QCOMPARE(status.value(QStringLiteral("0")).toBool(), true);
    QCOMPARE(status.value(QStringLiteral("1")).toBool(), true);
    QCOMPARE(status.value(QStringLiteral("2")).toBool(), false);
    const QVariantList data = answer.value(QStringLiteral("data")).toList();
    QCOMPARE(data.size(), 3);
    const QStringList bidders { "b1", "b2", "b3" };
    // The failed package reports an empty hash.
    const QStringList hashes { md5Hex(m_sealed), md5Hex(m_errorPage), QString() };
    const QList<bool> sealed { true, false, false };
    for (int i = 0; i < 3; ++i) {
        const QVariantMap item = data.at(i).toMap();
        QCOMPARE(item.value(QStringLiteral("packageOwner")).toString(), bidders.at(i));
        QCOMPARE(item.value(QStringLiteral("statusIndex")).toInt(), i);
        QCOMPARE(item.value(QStringLiteral("hash")).toString(), hashes.at(i));
        QCOMPARE(item.value(QStringLiteral("isRHS")).toBool(), sealed.at(i));
    }
    QVERIFY(QFile::exists(data.at(0).toMap().value(QStringLiteral("filePath")).toString()));
    // The 404 package leaves no file at its reported filePath.
    QVERIFY(!QFile::exists(data.at(2).toMap().value(QStringLiteral("filePath")).toString()));
}

void TestEnvelopeDownloads::invalidSecondUrlStopsTheQueueing()
{
    EnvelopeFixture f;
    m_service.clearReceived();
    QSignalSpy finished(f.core, SIGNAL(downloadFinished(QVariantMap)));
    const QVariantMap answer = f.ask("download", "downloaded",
        request({ package(m_service.url(QStringLiteral("/pkg/sealed")).toString(), "b1"),
            package(QStringLiteral("http://[::1"), "b2"),
            package(m_service.url(QStringLiteral("/pkg/sealed")).toString(), "b3") }),
        2000);
    QCOMPARE(answer.value(QStringLiteral("errorMessage")).toString(), QStringLiteral("Url is invalid"));
    // statusIndex 1 points at the invalid second address.
    QCOMPARE(answer.value(QStringLiteral("statusIndex")).toInt(), 1);
    // The first package was queued before the refusal and still arrives; the third never goes.
    QVERIFY(waitForSignals(finished));
    QTest::qWait(300);
    // Exactly one finish and one request received: b3 was never queued, and its bidder folder was
    // never created.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_service.received().size(), 1);
    QVERIFY(QFile::exists(f.ws.filePath(QStringLiteral("data/biddings/u1/t1/b1/downloads/{b1}-{t1}-{harga}.rhs"))));
    QVERIFY(!QFile::exists(f.ws.filePath(QStringLiteral("data/biddings/u1/t1/b3"))));
}

void TestEnvelopeDownloads::singleDownload()
{
    EnvelopeFixture f;
    // The single-download form uses druvo, lelangId, lelangName and name. It maps to
    // downloads/<druvo>/<lelangId>-<lelangName>/rhs/<name>, here
    // downloads/panitia/42-jalan/rhs/b7.rhs.
    const QVariantMap ctx { { QStringLiteral("druvo"), QStringLiteral("panitia") },
        { QStringLiteral("lelangId"), QStringLiteral("42") }, { QStringLiteral("lelangName"), QStringLiteral("jalan") },
        { QStringLiteral("name"), QStringLiteral("b7.rhs") },
        { QStringLiteral("url"), m_service.url(QStringLiteral("/pkg/sealed")).toString() } };
    QVariantMap prepared;
    // Called by name through the meta-object system, so prepareDownloadCtx must be invokable; the
    // call returns false otherwise.
    QVERIFY(QMetaObject::invokeMethod(
        f.core, "prepareDownloadCtx", Q_RETURN_ARG(QVariantMap, prepared), Q_ARG(QVariantMap, ctx)));
    const QString folder = f.ws.filePath(QStringLiteral("downloads/panitia/42-jalan/rhs"));
    QCOMPARE(prepared.value(QStringLiteral("dirPath")).toString(), folder);
    QCOMPARE(prepared.value(QStringLiteral("filePath")).toString(), folder + QStringLiteral("/b7.rhs"));
    // Preparing the context also creates the folder on disk.
    QVERIFY(QFileInfo(folder).isDir());

    QSignalSpy finished(f.core, SIGNAL(downloadFinished(QVariantMap)));
    QSignalSpy errors(f.core, SIGNAL(downloadError(QVariantMap)));
    QSignalSpy answers(f.core, SIGNAL(downloaded(QVariantMap)));
    QMetaObject::invokeMethod(f.core, "downloadStart", Q_ARG(QVariantMap, ctx));
    QVERIFY(waitForSignals(finished));
    QCOMPARE(finished.first().first().toMap().value(QStringLiteral("success")).toBool(), true);
    QCOMPARE(f.ws.readFile(QStringLiteral("downloads/panitia/42-jalan/rhs/b7.rhs")), m_sealed);

    // Names from the page that would leave the workspace are refused like a failed transfer.
    QVariantMap outside = ctx;
    outside[QStringLiteral("lelangName")] = QStringLiteral("x/../../../../escape");
    QMetaObject::invokeMethod(f.core, "downloadStart", Q_ARG(QVariantMap, outside));
    // Waits for a second finish, which the refused request produces in place of a transfer.
    QVERIFY(waitForSignals(finished, 2));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().first().toMap().value(QStringLiteral("errorMessage")).toString(),
        QStringLiteral("File path is invalid"));
    QCOMPARE(finished.last().first().toMap().value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(answers.size(), 0);
}

void TestEnvelopeDownloads::accessTokenNeverReachesTheLog()
{
    EnvelopeFixture f;
    // The two contains checks prove that the request was logged at all, so finding no line with
    // kToken is not an empty pass.
    LogCapture capture;
    const QVariantMap answer = f.ask("download", "downloaded",
        request({ package(m_service.url(QStringLiteral("/pkg/sealed")).toString(), "b1"),
            package(m_service.url(QStringLiteral("/pkg/missing")).toString(), "b2") }));
    // The answer covers both packages even though b2 got a 404, so both log paths were exercised.
    QCOMPARE(answer.value(QStringLiteral("status")).toMap().size(), 2);
    QVERIFY(capture.contains(QStringLiteral("Core::Download Task")));
    QVERIFY(capture.contains(QStringLiteral("Download::append()")));
    for (const QString& line : capture.all())
        QVERIFY2(!line.contains(kToken), qPrintable(line));
}

// Runs with a QCoreApplication only; no GUI is needed.
QTEST_GUILESS_MAIN(TestEnvelopeDownloads)
#include "tst_envelope_downloads.moc"
