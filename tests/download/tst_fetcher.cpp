/*
 * Tests the loaded download plugin against a local HTTP service, in process and, for crash
 * recovery, through child processes. initTestCase loads the plugin, starts the shared service and
 * writes a 300 KiB and a 50 MiB pattern file, whose bytes and digest the later checks compare
 * against. Each test registers routes on the service, appends task maps built by fetchTask and
 * records the plugin's signals in a FetchEvents object. It then waits for finished and checks the
 * signal maps, the requests the service received and the files left on disk. Plugin and service
 * live across all tests, so every served file gets its own path and target folder.
 */
#include "FetcherFixture.h"
#include "FileServing.h"
#include "LogCapture.h"
#include "StandInService.h"
#include "TestWorkspace.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

// Lets FileServing values sit in QVariant, which the QTest data column in
// killedDownloadResumes_data needs.
Q_DECLARE_METATYPE(FileServing)

// The download plugin as the program loads it, fetching from the stand-in service.
class TestFetcher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void existingTargetFinishesAtOnce();
    void resumeUsesOnlyAFittingAnswer_data();
    void resumeUsesOnlyAFittingAnswer();
    void sixTasksStartInRhythmFourAtATime();
    void redirectRestartsOnTheSameHost();
    void redirectToTlsKeepsHostAndPort();
    void unsafeRedirectsAreRefused_data();
    void unsafeRedirectsAreRefused();
    void failedTransferLeavesNothing_data();
    void failedTransferLeavesNothing();
    void stopOfATaskNotRunningChangesNothing();
    void progressCarriesPercentOnlyWithATotal();
    void partFileThatCannotBeOpenedFails();
    void accessTokenNeverReachesTheLog();
    void killedDownloadResumes_data();
    void killedDownloadResumes();

private:
    // Returns a path under prefix that no earlier test has registered, since routes stay on the
    // shared service.
    QString freshPath(const QString& prefix);
    // Each name gets its own workspace folder while the file name stays pkg.rhs, which progress
    // reports are checked against.
    QString target(const QString& name) const { return m_ws.filePath(name + QStringLiteral("/pkg.rhs")); }
    // Reads the Range header of the newest request for path.
    static QString rangeAsked(const StandInService& service, const QString& path);

    // Loaded once and shared by every test, so its queue may still hold starts scheduled by
    // earlier transfers.
    DownloadInterface* m_plugin = nullptr;
    // Shared service whose routes and handlers stay registered after the test that set them.
    StandInService m_service;
    TestWorkspace m_ws;
    // Path of the 300 KiB pattern file; m_smallBytes holds its bytes for setContent routes and row
    // data.
    QString m_small;
    QByteArray m_smallBytes;
    // 50 MiB file, large enough for a child process to be killed midway; m_bigMd5 is its digest,
    // computed once.
    QString m_big;
    QByteArray m_bigMd5;
    // Counter behind freshPath; tests read it right after freshPath to name the matching target
    // folder, e.g. resume3 for /resume/3.rhs.
    int m_paths = 0;
};

void TestFetcher::initTestCase()
{
    // Every test needs both the plugin and a listening service, so the case stops here if either
    // is missing.
    m_plugin = loadFetcher();
    QVERIFY(m_plugin);
    QVERIFY(m_service.start());
    // writePatternFile returns the written path and an empty string on failure, as the check below
    // relies on.
    m_small = writePatternFile(m_ws.filePath(QStringLiteral("small.bin")), 300 * 1024, 7);
    QVERIFY(!m_small.isEmpty());
    m_smallBytes = m_ws.readFile(QStringLiteral("small.bin"));
    m_big = writePatternFile(m_ws.filePath(QStringLiteral("big.bin")), 50 * 1024 * 1024, 11);
    QVERIFY(!m_big.isEmpty());
    // Digest taken once so each killedDownloadResumes row compares against it without rehashing 50
    // MiB.
    m_bigMd5 = md5Of(m_big);
}

QString TestFetcher::freshPath(const QString& prefix)
{
    // Pre-increments, so the first call gives /prefix/1.rhs and the third call with resume gives
    // /resume/3.rhs, leaving m_paths at 3.
    return QStringLiteral("/%1/%2.rhs").arg(prefix).arg(++m_paths);
}

QString TestFetcher::rangeAsked(const StandInService& service, const QString& path)
{
    const QList<StandInService::Request> requests = service.received();
    // Walks newest first, so after a resume the result is the resuming request's header, not that
    // of an earlier try on the same path.
    for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
        if (it->url.path() == path)
            return QString::fromLatin1(it->headers.value("range"));
    }
    // No request reached path; this text makes any comparison with bytes=N- fail visibly.
    return QStringLiteral("<no request>");
}

void TestFetcher::existingTargetFinishesAtOnce()
{
    // The target already exists with four bytes; the plugin must report success without touching
    // it or the network.
    const QString present = m_ws.writeFile(QStringLiteral("existing/pkg.rhs"), "held");
    FetchEvents events(m_plugin);
    m_service.clearReceived();
    QVariantMap task = fetchTask(m_service.url(QStringLiteral("/existing")), present);
    // Extra caller field, checked below to come back unchanged in the finished map.
    task.insert(QStringLiteral("packageOwner"), QStringLiteral("b7"));
    m_plugin->append(task);

    // Checked with no event loop run, so finished must be emitted from within append itself.
    QCOMPARE(events.finished.count(), 1);
    const QVariantMap done = events.lastFinished();
    QCOMPARE(done.value(QStringLiteral("success")).toBool(), true);
    QCOMPARE(done.value(QStringLiteral("filePath")).toString(), present);
    QCOMPARE(done.value(QStringLiteral("packageOwner")).toString(), QStringLiteral("b7"));
    // The wait lets any queued start run, so the checks after it show that none was scheduled and
    // no request went out.
    QTest::qWait(200);
    QCOMPARE(events.started.count(), 0);
    QCOMPARE(events.finished.count(), 1);
    QVERIFY(m_service.received().isEmpty());
    QCOMPARE(m_ws.readFile(QStringLiteral("existing/pkg.rhs")), QByteArray("held"));
}

void TestFetcher::resumeUsesOnlyAFittingAnswer_data()
{
    // held is what the part file holds before the task starts, and whole is whether the task must
    // then succeed.
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<bool>("honourRange");
    QTest::addColumn<qint64>("wrongRangeShift");
    QTest::addColumn<qint64>("cutAfter");
    QTest::addColumn<bool>("whole");

    const QByteArray file = m_smallBytes;
    // With the first 1000 bytes held, the request asks bytes=1000-; a fitting 206 or a 200 with
    // all 307200 bytes completes the file, but a 206 shifted by 500 does not fit and must fail.
    QTest::newRow("206 from the held size") << file.left(1000) << true << qint64(0) << qint64(-1) << true;
    QTest::newRow("200 with the whole file") << file.left(1000) << false << qint64(0) << qint64(-1) << true;
    QTest::newRow("206 from another byte") << file.left(1000) << true << qint64(500) << qint64(-1) << false;
    // A part file already holding all 307200 bytes counts as complete, while one 10 bytes longer
    // than the file cannot be and fails.
    QTest::newRow("416, part file already whole") << file << true << qint64(0) << qint64(-1) << true;
    QTest::newRow("416, part file longer than the file")
        << file + QByteArray(10, 'x') << true << qint64(0) << qint64(-1) << false;
    // cutAfter 5000 closes the connection early, leaving the file short, so the task must fail;
    // the other rows pass -1 and are not cut off.
    QTest::newRow("hang-up before the rest arrived") << file.left(1000) << true << qint64(0) << qint64(5000) << false;
}

void TestFetcher::resumeUsesOnlyAFittingAnswer()
{
    QFETCH(QByteArray, held);
    QFETCH(bool, honourRange);
    QFETCH(qint64, wrongRangeShift);
    QFETCH(qint64, cutAfter);
    QFETCH(bool, whole);

    const QString path = freshPath(QStringLiteral("resume"));
    FileServing how;
    how.honourRange = honourRange;
    how.wrongRangeShift = wrongRangeShift;
    how.cutAfter = cutAfter;
    serveFile(m_service, path, m_small, how);
    // m_paths was just bumped by freshPath, so each row gets a fresh folder with no file left by
    // another row.
    const QString file = target(QStringLiteral("resume%1").arg(m_paths));
    // Places the row's bytes as pkg.rhs.part next to the target, the file the plugin resumes from.
    QVERIFY(!m_ws.writeFile(QFileInfo(file).dir().dirName() + QStringLiteral("/pkg.rhs.part"), held).isEmpty());

    FetchEvents events(m_plugin);
    m_plugin->append(fetchTask(m_service.url(path), file));
    QVERIFY(waitForSignals(events.finished));

    // Whatever the answer, the request must ask from the held size, e.g. bytes=1000- for 1000 held
    // bytes.
    QCOMPARE(rangeAsked(m_service, path), QStringLiteral("bytes=%1-").arg(held.size()));
    // A task that found a part file is reported as not new.
    QCOMPARE(FetchEvents::map(events.started, 0).value(QStringLiteral("taskIsNew")).toBool(), false);
    QCOMPARE(events.lastFinished().value(QStringLiteral("success")).toBool(), whole);
    // The part file is gone afterwards on success and on failure alike.
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
    if (whole) {
        QCOMPARE(events.error.count(), 0);
        QCOMPARE(md5Of(file), md5Of(m_small));
    } else {
        // A rejected answer gives exactly one error carrying a message, and leaves no target
        // behind.
        QCOMPARE(events.error.count(), 1);
        QVERIFY(!events.lastError().value(QStringLiteral("errorMessage")).toString().isEmpty());
        QVERIFY(!QFile::exists(file));
    }
}

void TestFetcher::sixTasksStartInRhythmFourAtATime()
{
    // The handler stays registered on the shared service after this test, so it owns its counters
    // through shared pointers; they are atomic because concurrent requests run it at the same
    // time.
    auto running = std::make_shared<std::atomic<int>>(0);
    auto most = std::make_shared<std::atomic<int>>(0);
    m_service.setHandler(QStringLiteral("/rhythm"), [running, most](const StandInService::Request&) {
        const int now = ++*running;
        int seen = most->load();
        // Raises most to now unless another call already set it higher; compare_exchange_weak
        // reloads seen on failure, so the loop ends once most is at least now.
        while (now > seen && !most->compare_exchange_weak(seen, now)) { }
        // Each answer takes 400 ms, so transfers overlap and most shows how many ran at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        --*running;
        StandInService::Reply reply;
        reply.body = QByteArray(1000, 'r');
        return reply;
    });

    QTest::qWait(100); // starts still scheduled by earlier transfers find an empty queue
    FetchEvents events(m_plugin);
    for (int i = 0; i < 6; ++i)
        m_plugin->append(
            fetchTask(m_service.url(QStringLiteral("/rhythm")), target(QStringLiteral("rhythm%1").arg(i))));
    // Six 400 ms transfers, four at a time, need two rounds; 20 s leaves plenty of room.
    QVERIFY(waitForSignals(events.finished, 6, 20000));

    QCOMPARE(events.started.count(), 6);
    // Starts follow a 50 ms rhythm checked with 5 of slack, and even the first is not immediate.
    QVERIFY(events.startedAt.at(0) >= 45);
    for (int i = 1; i < 4; ++i)
        QVERIFY2(events.startedAt.at(i) - events.startedAt.at(i - 1) >= 45, "starts are 50 ms apart");
    // The fifth and sixth wait until a transfer has finished: never more than four at once.
    QVERIFY(events.startedAt.at(4) >= events.finishedAt.at(0));
    QVERIFY(events.startedAt.at(5) >= events.finishedAt.at(1));
    // Counted on the service side, independently of the plugin's own signals.
    QVERIFY2(most->load() <= 4, qPrintable(QString::number(most->load())));
    for (int i = 0; i < 6; ++i)
        QVERIFY(FetchEvents::map(events.finished, i).value(QStringLiteral("success")).toBool());
}

void TestFetcher::redirectRestartsOnTheSameHost()
{
    // The Location names another host and port; the plugin is expected to keep its own host and
    // port and take only the path.
    m_service.setRedirect(
        QStringLiteral("/moved"), QStringLiteral("http://elsewhere.invalid:9/files/new%20name.rhs?y=2"));
    // The content sits at the path with a space, reached through the %20 in the Location.
    m_service.setContent(QStringLiteral("/files/new name.rhs"), m_smallBytes);
    m_service.clearReceived();
    const QString file = target(QStringLiteral("redirect"));

    FetchEvents events(m_plugin);
    // The original query, access token included, must survive the redirect, and the y=2 of the
    // Location is dropped, as the query check below shows.
    m_plugin->append(fetchTask(m_service.url(QStringLiteral("/moved?access_token=tok&x=1")), file));
    QVERIFY(waitForSignals(events.finished));

    QCOMPARE(events.lastFinished().value(QStringLiteral("success")).toBool(), true);
    // One started signal: the redirect is followed inside the task, not as a new task.
    QCOMPARE(events.started.count(), 1);
    QCOMPARE(m_ws.readFile(QStringLiteral("redirect/pkg.rhs")), m_smallBytes);
    const QUrl used(events.lastFinished().value(QStringLiteral("url")).toString());
    QCOMPARE(used.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(used.port(), m_service.port());
    QCOMPARE(used.path(), QStringLiteral("/files/new name.rhs"));
    QCOMPARE(used.query(), QStringLiteral("access_token=tok&x=1"));
    const QList<StandInService::Request> requests = m_service.received();
    // Exactly two requests, the redirect and the restarted one, and the service must find a valid
    // signature on both.
    QCOMPARE(requests.size(), 2);
    for (const StandInService::Request& request : requests)
        QVERIFY2(request.signatureValid, qPrintable(request.signatureProblem));
}

void TestFetcher::redirectToTlsKeepsHostAndPort()
{
    // Only scheme and path are taken from the Location; elsewhere.invalid and the default https
    // port give way to the service's host and port.
    m_service.setRedirect(QStringLiteral("/up"), QStringLiteral("https://elsewhere.invalid/secure/pkg.rhs"));
    FetchEvents events(m_plugin);
    m_plugin->append(fetchTask(m_service.url(QStringLiteral("/up?x=1")), target(QStringLiteral("up"))));
    QVERIFY(waitForSignals(events.finished));

    // The plain server on that port cannot speak TLS, so the restarted request fails there.
    QCOMPARE(events.started.count(), 1);
    QCOMPARE(events.lastFinished().value(QStringLiteral("success")).toBool(), false);
    // The error map shows the address the restarted request used.
    const QUrl used(events.lastError().value(QStringLiteral("url")).toString());
    QCOMPARE(used.scheme(), QStringLiteral("https"));
    QCOMPARE(used.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(used.port(), m_service.port());
    QCOMPARE(used.path(), QStringLiteral("/secure/pkg.rhs"));
    // The original query x=1 survives the switch to https.
    QCOMPARE(used.query(), QStringLiteral("x=1"));
}

void TestFetcher::unsafeRedirectsAreRefused_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<int>("requests");

    // Going from TLS to plain HTTP is refused without being followed, so the service sees one
    // request.
    QTest::newRow("from TLS to plain HTTP")
        << true << QStringLiteral("http://127.0.0.1/plain") << int(QNetworkReply::InsecureRedirectError) << 1;
    // A route redirecting to itself: the first request plus ten followed redirects make 11
    // requests before TooManyRedirectsError.
    QTest::newRow("endless loop") << false << QStringLiteral("/loop") << int(QNetworkReply::TooManyRedirectsError)
                                  << 11;
}

void TestFetcher::unsafeRedirectsAreRefused()
{
    QFETCH(bool, tls);
    QFETCH(QString, location);
    QFETCH(int, errorCode);
    QFETCH(int, requests);

    // A service of its own per row, plain or TLS, so the shared m_service keeps its transport.
    StandInService service(tls ? StandInService::Transport::Https : StandInService::Transport::Http);
    QVERIFY(service.start());
    service.setRedirect(QStringLiteral("/loop"), location);
    // The stand-in's certificate is made at test time; trust is not what this test is about.
    const QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
    QSslConfiguration lenient = trusted;
    lenient.setPeerVerifyMode(QSslSocket::VerifyNone);
    // The change is process wide, so it is undone right after the wait, before any check can
    // return early and leave it for later tests.
    QSslConfiguration::setDefaultConfiguration(lenient);
    const QString file = target(QStringLiteral("refused%1").arg(tls));

    FetchEvents events(m_plugin);
    m_plugin->append(fetchTask(service.url(QStringLiteral("/loop?access_token=tok")), file));
    const bool finished = waitForSignals(events.finished);
    QSslConfiguration::setDefaultConfiguration(trusted);
    QVERIFY(finished);

    QCOMPARE(events.lastFinished().value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(events.error.count(), 1);
    QCOMPARE(events.lastError().value(QStringLiteral("errorCode")).toInt(), errorCode);
    QVERIFY(!events.lastError().value(QStringLiteral("errorMessage")).toString().isEmpty());
    // The request count shows where the plugin stopped following.
    QCOMPARE(service.received().size(), requests);
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
}

void TestFetcher::failedTransferLeavesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("statusCode");
    QTest::addColumn<int>("errorCode");

    // statusCode is what the error map must carry; errorCode -1 for the hang-up row skips the code
    // check.
    QTest::newRow("404 error page") << QStringLiteral("missing") << QVariant(404)
                                    << int(QNetworkReply::ContentNotFoundError);
    QTest::newRow("hang-up after 10000 bytes") << QStringLiteral("cut") << QVariant(200) << -1;
    QTest::newRow("stopped while running")
        << QStringLiteral("stopped") << QVariant(200) << int(QNetworkReply::OperationCanceledError);
}

void TestFetcher::failedTransferLeavesNothing()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, statusCode);
    QFETCH(int, errorCode);

    const QString path = freshPath(kind);
    FileServing how;
    // Only a 404 with an HTML body is registered, and that page must not end up as the target.
    if (kind == QLatin1String("missing"))
        m_service.setStatus(path, 404, "<html>no such package</html>");
    if (kind == QLatin1String("cut"))
        how.cutAfter = 10000;
    if (kind == QLatin1String("stopped")) {
        // 8 KiB every 20 ms takes about 38 chunks and 0.76 s for 307200 bytes, so the stop lands
        // while the transfer runs.
        how.chunkSize = 8 * 1024;
        how.chunkDelayMs = 20;
    }
    if (kind != QLatin1String("missing"))
        serveFile(m_service, path, m_small, how);
    const QString file = target(QStringLiteral("failed%1").arg(m_paths));
    const QVariantMap task = fetchTask(m_service.url(path), file);

    FetchEvents events(m_plugin);
    m_plugin->append(task);
    if (kind == QLatin1String("stopped")) {
        // Stops only after the first progress, so the task is surely running and not still queued.
        QVERIFY(waitForSignals(events.progress));
        m_plugin->stop(task);
    }
    QVERIFY(waitForSignals(events.finished));

    QCOMPARE(events.error.count(), 1);
    const QVariantMap error = events.lastError();
    QCOMPARE(error.value(QStringLiteral("success")).toBool(), false);
    QVERIFY(!error.value(QStringLiteral("errorMessage")).toString().isEmpty());
    // The cut and stopped rows carry 200, the status that came with their headers.
    QCOMPARE(error.value(QStringLiteral("statusCode")).toInt(), statusCode.toInt());
    if (errorCode >= 0)
        QCOMPARE(error.value(QStringLiteral("errorCode")).toInt(), errorCode);
    QCOMPARE(events.lastFinished().value(QStringLiteral("success")).toBool(), false);
    // filePath names the target even though the transfer wrote a part file.
    QCOMPARE(events.lastFinished().value(QStringLiteral("filePath")).toString(), file);
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
}

void TestFetcher::stopOfATaskNotRunningChangesNothing()
{
    const QString path = freshPath(QStringLiteral("unstopped"));
    FileServing how;
    // 16 KiB every 5 ms spreads the 307200 bytes over 19 chunks and about 95 ms, time enough to
    // stop other tasks while this one runs.
    how.chunkSize = 16 * 1024;
    how.chunkDelayMs = 5;
    serveFile(m_service, path, m_small, how);
    const QString file = target(QStringLiteral("unstopped"));
    const QVariantMap task = fetchTask(m_service.url(path), file);

    FetchEvents events(m_plugin);
    m_plugin->append(task);
    m_plugin->stop(task); // still waiting in the queue
    // Progress still comes, so the stop issued while the task was queued was ignored.
    QVERIFY(waitForSignals(events.progress));
    // Same URL with another target, then another URL with the same target: neither matches the
    // running task, so a stop needs both to match.
    m_plugin->stop(fetchTask(m_service.url(path), file + QStringLiteral(".other")));
    m_plugin->stop(fetchTask(m_service.url(QStringLiteral("/never-appended")), file));
    QVERIFY(waitForSignals(events.finished));

    QCOMPARE(events.lastFinished().value(QStringLiteral("success")).toBool(), true);
    QCOMPARE(events.error.count(), 0);
    // None of the three stop calls produced a stopped signal.
    QCOMPARE(events.stopped.count(), 0);
    QCOMPARE(md5Of(file), md5Of(m_small));
}

void TestFetcher::progressCarriesPercentOnlyWithATotal()
{
    FileServing how;
    // Progress is reported at most every 100 ms: the transfers last a few times as long.
    how.chunkSize = 32 * 1024;
    // 32 KiB every 40 ms gives 10 chunks, about 0.4 s per file.
    how.chunkDelayMs = 40;
    const QString sized = freshPath(QStringLiteral("progress"));
    serveFile(m_service, sized, m_small, how);
    // The second route sends the same bytes without a length, so no percent can be worked out
    // before the end.
    how.announceLength = false;
    const QString unsized = freshPath(QStringLiteral("progress"));
    serveFile(m_service, unsized, m_small, how);

    FetchEvents events(m_plugin);
    m_plugin->append(fetchTask(m_service.url(sized), target(QStringLiteral("sized"))));
    // Both tasks run side by side and their reports interleave; filePath tells them apart.
    m_plugin->append(fetchTask(m_service.url(unsized), target(QStringLiteral("unsized"))));
    QVERIFY(waitForSignals(events.finished, 2));

    int withTotal = 0;
    int withoutTotal = 0;
    // Tracks the sized file's percent, which must never go down and must end at exactly 100.
    double last = 0;
    for (int i = 0; i < events.progress.count(); ++i) {
        const QVariantMap progress = FetchEvents::map(events.progress, i);
        const QString file = progress.value(QStringLiteral("filePath")).toString();
        QCOMPARE(progress.value(QStringLiteral("fileName")).toString(), QStringLiteral("pkg.rhs"));
        QVERIFY(progress.value(QStringLiteral("url")).toString().startsWith(QStringLiteral("http://127.0.0.1")));
        if (file == target(QStringLiteral("unsized"))) {
            // Only the closing report, when every byte is in, knows the total.
            if (progress.contains(QStringLiteral("percent"))) {
                QCOMPARE(progress.value(QStringLiteral("percent")).toDouble(), 100.0);
                continue;
            }
            ++withoutTotal;
            // QVariantMap keys come sorted, so a report without a total holds exactly these three
            // keys in this order.
            QCOMPARE(progress.keys(), (QStringList { "fileName", "filePath", "url" }));
        } else {
            ++withTotal;
            QCOMPARE(file, target(QStringLiteral("sized")));
            const double percent = progress.value(QStringLiteral("percent")).toDouble();
            QVERIFY(percent >= last && percent <= 100.0);
            last = percent;
        }
    }
    // More than one report of each kind shows progress was sent during the transfer and not only
    // at its end.
    QVERIFY(withTotal > 1);
    QVERIFY(withoutTotal > 1);
    QCOMPARE(last, 100.0);
}

void TestFetcher::partFileThatCannotBeOpenedFails()
{
    // A file where the target's folder should be: no part file can be made below it.
    const QString blocker = m_ws.writeFile(QStringLiteral("blocker"), "a file, not a folder");
    // Path below a regular file, so the sub folder and the part file in it cannot be made.
    const QString blocked = blocker + QStringLiteral("/sub/pkg.rhs");
    m_service.setContent(QStringLiteral("/after-blocked"), m_smallBytes);

    FetchEvents events(m_plugin);
    m_plugin->append(fetchTask(m_service.url(QStringLiteral("/blocked")), blocked));
    m_plugin->append(fetchTask(m_service.url(QStringLiteral("/after-blocked")), target(QStringLiteral("after"))));
    QVERIFY(waitForSignals(events.finished, 2));

    QCOMPARE(events.error.count(), 1);
    QCOMPARE(events.lastError().value(QStringLiteral("filePath")).toString(), blocked);
    QVERIFY(!events.lastError().value(QStringLiteral("errorMessage")).toString().isEmpty());
    // finished follows append order here: index 0 is the blocked task.
    const QVariantMap first = FetchEvents::map(events.finished, 0);
    QCOMPARE(first.value(QStringLiteral("filePath")).toString(), blocked);
    QCOMPARE(first.value(QStringLiteral("success")).toBool(), false);
    // The queue goes on with the next task.
    QCOMPARE(FetchEvents::map(events.finished, 1).value(QStringLiteral("success")).toBool(), true);
}

void TestFetcher::accessTokenNeverReachesTheLog()
{
    // A distinctive value, so any log line containing it is an echo of the token.
    const QString secret = QStringLiteral("TopSecretToken42");
    m_service.setContent(QStringLiteral("/logged"), m_smallBytes);
    // Together with the plain route, the redirect and the 404 carry the token through success,
    // redirect and error handling.
    m_service.setRedirect(QStringLiteral("/logged-moved"), QStringLiteral("/logged"));
    m_service.setStatus(QStringLiteral("/logged-missing"), 404);

    // Capture starts before any append so the plugin's first lines are included.
    LogCapture capture;
    FetchEvents events(m_plugin);
    int n = 0;
    for (const QString& path :
        { QStringLiteral("/logged"), QStringLiteral("/logged-moved"), QStringLiteral("/logged-missing") })
        m_plugin->append(fetchTask(m_service.url(path + QStringLiteral("?access_token=") + secret),
            target(QStringLiteral("logged%1").arg(++n))));
    QVERIFY(waitForSignals(events.finished, 3));

    // These two lines prove the capture saw the plugin's logging at all; an empty capture would
    // otherwise pass the loop below.
    QVERIFY(capture.contains(QStringLiteral("Download::append()")));
    QVERIFY(capture.contains(QStringLiteral("Download::CreateTask")));
    for (const QString& line : capture.all())
        QVERIFY2(!line.contains(secret), qPrintable(line));
}

void TestFetcher::killedDownloadResumes_data()
{
    // afterRestart is how the service answers the second child's resume; identical is whether the
    // file must then match the original.
    QTest::addColumn<FileServing>("afterRestart");
    QTest::addColumn<bool>("identical");

    // Default serving honours Range; each other row changes one field.
    FileServing honours;
    FileServing ignores;
    ignores.honourRange = false;
    FileServing wrongRange;
    // A 4096-byte shift makes the Content-Range disagree with the held size, which must be
    // rejected.
    wrongRange.wrongRangeShift = 4096;
    FileServing hangsUp;
    // Closing after 1 MiB leaves the resumed file short, which must fail.
    hangsUp.cutAfter = 1024 * 1024;
    QTest::newRow("server honours Range") << honours << true;
    QTest::newRow("server ignores Range") << ignores << true;
    QTest::newRow("wrong Content-Range") << wrongRange << false;
    QTest::newRow("connection closed early") << hangsUp << false;
}

void TestFetcher::killedDownloadResumes()
{
    QFETCH(FileServing, afterRestart);
    QFETCH(bool, identical);

    const QString path = freshPath(QStringLiteral("big"));
    FileServing slow;
    // 2 ms per chunk slows the 50 MiB transfer enough for the child to be killed midway.
    slow.chunkDelayMs = 2;
    serveFile(m_service, path, m_big, slow);
    const QString file = target(QStringLiteral("killed%1").arg(m_paths));
    const QString part = file + QStringLiteral(".part");
    // Both children get the same URL and target, so the second finds the part file the first left.
    const QStringList args = { m_service.url(path + QStringLiteral("?access_token=tok")).toString(), file };
    const qint64 size = QFileInfo(m_big).size();

    // The children's own debug lines would bury the test's output.
    QProcessEnvironment quiet = QProcessEnvironment::systemEnvironment();
    quiet.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    QProcess first;
    first.setProcessEnvironment(quiet);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(QUELTO_FETCH_CHILD), args);
    QVERIFY(first.waitForStarted());
    // Kill point between 5% and 90% of the size: for 52428800 bytes, 2621440 plus up to 44564480,
    // so below 47185920.
    const qint64 killAt = size / 20 + QRandomGenerator::global()->bounded(static_cast<int>(size * 17 / 20));
    // Polls the part file size every 5 ms while the child runs.
    while (first.state() == QProcess::Running && QFileInfo(part).size() < killAt)
        first.waitForFinished(5);
    // A child that ended first left nothing to resume, so the row fails.
    QVERIFY2(first.state() == QProcess::Running, "the first run ended before it could be killed");
    first.kill(); // SIGKILL: nothing of the program runs any more
    QVERIFY(first.waitForFinished());
    const qint64 held = QFileInfo(part).size();
    // A part file strictly between empty and full is what makes the second run a resume.
    QVERIFY(held > 0 && held < size);
    QVERIFY(!QFile::exists(file));

    // Registers the path again with the row's rule, for the second child only.
    serveFile(m_service, path, m_big, afterRestart);
    QProcess second;
    second.setProcessEnvironment(quiet);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(QUELTO_FETCH_CHILD), args);
    QVERIFY(second.waitForFinished(120000));
    const QList<QByteArray> out = second.readAllStandardOutput().split('\n');
    // The second child must ask from exactly what the first left, e.g. bytes=1000000- for a
    // 1000000-byte part file.
    QCOMPARE(rangeAsked(m_service, path), QStringLiteral("bytes=%1-").arg(held));
    QVERIFY(!QFile::exists(part));
    if (identical) {
        // Exit code 0 with a matching digest when the answer fitted, 1 and a message on the second
        // output line when it did not.
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(md5Of(file), m_bigMd5);
    } else {
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(out.size() > 1 && !out.at(1).isEmpty(), "the failure carries a message");
        QVERIFY(!QFile::exists(file));
    }
}

// Test main with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestFetcher)
#include "tst_fetcher.moc"
