#include "LogCapture.h"
#include "SignalWait.h"
#include "StandInService.h"
#include "TestWorkspace.h"
#include "UploadInterface.h"
#include "UploadReceiver.h"
#include "Utils.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>

namespace {

// 64 KiB (65,536 bytes), set as the plugin's unit size in init; the size rows of the first test
// sit at and around multiples of it, and the progress bound is counted in it.
constexpr int kUnit = 64 * 1024;
// Sent only inside the upload address's query; the tests assert it reaches the service there yet
// never appears in the captured log or in an error message.
const QString kToken = QStringLiteral("tok-secret-4711");

// Fills a buffer with bytes 0 to 255 from the global generator, so a stored copy that drops,
// repeats or reorders bytes fails the comparison; size is narrowed to int, which every size used
// here fits.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file yields a non-empty marker rather than an empty array, so in the
    // empty-package row a missing stored file cannot pass as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

// Drives the real plugin, loaded from plugins/bin as the program loads it, against the
// stand-in service on loopback, which checks the signature of every request.
class TestUploader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sendsFieldsHashAndFileUnchanged_data();
    void sendsFieldsHashAndFileUnchanged();
    void bareBodyWhenNotMultipart();
    void outcomes_data();
    void outcomes();
    void atMostTwoAtOnce();
    void pauseThenResumeSendsAgainFromTheStart();
    void cancelEndsRunningPausedAndWaitingTasks();
    void serverList_data();
    void serverList();

private:
    // The plugin's four answers, recorded.
    struct Spies {
        // The spies connect when constructed and record only later emissions, so a Spies must
        // exist before the call whose answers it should catch.
        explicit Spies(UploadInterface* plugin)
            : started(plugin, &UploadInterface::uploadStarted)
            , stopped(plugin, &UploadInterface::uploadStopped)
            , errors(plugin, &UploadInterface::uploadError)
            , finished(plugin, &UploadInterface::uploadFinished)
        {
        }
        QSignalSpy started;
        QSignalSpy stopped;
        QSignalSpy errors;
        QSignalSpy finished;
    };

    QVariantMap task(const QString& name, qint64 size, int index = 0);
    // Keeps every upload open at the service, before its answer, until the flag is cleared.
    std::shared_ptr<std::atomic<bool>> holdUploads();
    QVariantMap finishedOf(QSignalSpy& spy, const QString& name) const;

    // Loaded once in initTestCase and shared by every test; its unit size is set again in init.
    UploadInterface* m_plugin = nullptr;
    StandInService m_service;
    // Replaced in init, so uploads() and completeUploads() list only what the current test sent.
    std::shared_ptr<UploadReceiver> m_receiver;
    std::unique_ptr<TestWorkspace> m_ws;
    // Package bytes by task name, filled by task() and compared with the files the receiver
    // stored.
    QMap<QString, QByteArray> m_files;
};

void TestUploader::initTestCase()
{
    m_plugin = qobject_cast<UploadInterface*>(Utils::loadPlugin(PluginKind::Upload));
    QVERIFY2(m_plugin, "the uploader plugin is not in plugins/bin");
    // The service stays up for the whole run; per-test state is swapped in init instead.
    QVERIFY(m_service.start());
}

void TestUploader::init()
{
    m_ws = std::make_unique<TestWorkspace>();
    m_files.clear();
    // Mounting a new receiver at /upload also drops the previous test's planner, so holds or
    // faults set by one test never reach the next.
    m_receiver = std::make_shared<UploadReceiver>(m_ws->makeDir(QStringLiteral("received")));
    m_service.setUploadReceiver(QStringLiteral("/upload"), m_receiver);
    m_plugin->setUnitSize(kUnit);
}

// A package of the given size and the task the controller would hand over for it.
QVariantMap TestUploader::task(const QString& name, qint64 size, int index)
{
    const QByteArray bytes = randomBytes(size);
    // The name fills the last braces of the file name, which the receiver reports back; for name
    // harga that gives "{b7}-{42}-{harga}.rhs".
    const QString path = m_ws->writeFile(QStringLiteral("packages/{b7}-{42}-{%1}.rhs").arg(name), bytes);
    m_files.insert(name, bytes);
    // The second field's key holds double quotes and its value a CRLF and a non-ASCII letter, so
    // the request must escape and encode them; the first field sends an integer, which arrives as
    // the text 42.
    const QVariantList fields = {
        QVariantMap { { QStringLiteral("key"), QStringLiteral("tender") }, { QStringLiteral("value"), 42 } },
        QVariantMap { { QStringLiteral("key"), QStringLiteral("note \"x\"") },
            { QStringLiteral("value"), QStringLiteral("two\r\nlines ä") } },
    };
    // The hash is the lowercase hex MD5 of the package bytes, and statusIndex lets atMostTwoAtOnce
    // read the start order.
    return { { QStringLiteral("uuid"), QStringLiteral("{request-1}") }, { QStringLiteral("name"), name },
        { QStringLiteral("document"), path },
        { QStringLiteral("hash"),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) },
        { QStringLiteral("statusIndex"), index }, { QStringLiteral("fields"), fields },
        { QStringLiteral("isMultipart"), true },
        { QStringLiteral("url"), m_service.url(QStringLiteral("/upload?access_token=") + kToken) } };
}

std::shared_ptr<std::atomic<bool>> TestUploader::holdUploads()
{
    // Shared between the planner lambda, every plan it returns and the caller, so clearing it once
    // releases each held request, including ones planned later.
    auto held = std::make_shared<std::atomic<bool>>(true);
    // Every request gets a plan with only held set, so once released a held upload gets the
    // default answer.
    m_receiver->setPlanner([held](const QString&) {
        UploadReceiver::Plan plan;
        plan.held = held;
        return plan;
    });
    return held;
}

// Scans the recorded finished emissions in order and returns the first context with that name, or
// an empty map, whose fields then read as false or empty.
QVariantMap TestUploader::finishedOf(QSignalSpy& spy, const QString& name) const
{
    for (const QList<QVariant>& args : spy) {
        const QVariantMap ctx = args.at(0).toMap();
        if (ctx.value(QStringLiteral("name")).toString() == name)
            return ctx;
    }
    return {};
}

void TestUploader::sendsFieldsHashAndFileUnchanged_data()
{
    QTest::addColumn<qint64>("size");
    // A zero-byte package still has to carry the fields, the hash and an empty file part.
    QTest::newRow("empty package") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    // One byte below, at and above a unit catch off-by-one errors where the body is split into
    // units.
    QTest::newRow("a byte short of a unit") << qint64(kUnit - 1);
    QTest::newRow("one unit") << qint64(kUnit);
    QTest::newRow("a byte over a unit") << qint64(kUnit + 1);
    QTest::newRow("several units") << qint64(5 * kUnit + 123);
}

void TestUploader::sendsFieldsHashAndFileUnchanged()
{
    QFETCH(qint64, size);
    LogCapture log;
    QSignalSpy started(m_plugin, &UploadInterface::uploadStarted);
    QSignalSpy progress(m_plugin, &UploadInterface::uploadProgress);
    QSignalSpy finished(m_plugin, &UploadInterface::uploadFinished);
    const QVariantMap sent = task(QStringLiteral("harga"), size);
    m_plugin->append(sent);
    QCOMPARE(finished.count(), 0); // answers come from the event loop, never inside append
    QVERIFY(waitForSignals(finished));

    const QVariantMap result = finished.at(0).at(0).toMap();
    QVERIFY2(result.value(QStringLiteral("success")).toBool(), qPrintable(result.value("errorMessage").toString()));
    QCOMPARE(result.value(QStringLiteral("reply")).toString(), QStringLiteral("{\"status\":\"ok\"}"));
    // Every key of the handed-over task, including the document path and the url, must come back
    // unchanged in the finished context.
    for (const QString& key : sent.keys())
        QCOMPARE(result.value(key), sent.value(key));
    QCOMPARE(started.count(), 1);

    const QList<UploadReceiver::Upload> uploads = m_receiver->uploads();
    QCOMPARE(uploads.size(), 1);
    const UploadReceiver::Upload& got = uploads.first();
    QVERIFY(got.complete);
    // The fields arrive first, in list order, then the hash, then the file; the quotes in the
    // second key show up as %22 in the part name, while its value arrives as raw UTF-8.
    QCOMPARE(got.partNames,
        QStringList({ QStringLiteral("tender"), QStringLiteral("note %22x%22"), QStringLiteral("hash"),
            QStringLiteral("file") }));
    QCOMPARE(got.fields.value(QStringLiteral("tender")), QByteArray("42"));
    QCOMPARE(got.fields.value(QStringLiteral("note %22x%22")), QStringLiteral("two\r\nlines ä").toUtf8());
    QCOMPARE(got.hash, sent.value(QStringLiteral("hash")).toString());
    QCOMPARE(got.fileName, QStringLiteral("{b7}-{42}-{harga}.rhs"));
    QCOMPARE(fileBytes(got.storedPath), m_files.value(QStringLiteral("harga")));
    QCOMPARE(got.url.query(), QStringLiteral("access_token=") + kToken);
    // The log must show the call but never the token, even though the token is part of the
    // address.
    QVERIFY(log.contains(QStringLiteral("Uploader::append()")));
    QVERIFY(!log.contains(kToken));

    // At most one report per unit, rising, the last one at the end of the body.
    const qint64 total = started.at(0).at(0).toMap().value(QStringLiteral("bytesTotal")).toLongLong();
    QVERIFY(progress.count() >= 1);
    // Ceiling division: a 70,000-byte body allows at most (70,000 + 65,535) / 65,536 = 2 reports.
    QVERIFY(progress.count() <= (total + kUnit - 1) / kUnit);
    qint64 last = 0;
    for (const QList<QVariant>& args : progress) {
        const qint64 bytes = args.at(0).toMap().value(QStringLiteral("bytesSent")).toLongLong();
        QVERIFY(bytes > last);
        last = bytes;
    }
    QCOMPARE(last, total);
    QCOMPARE(progress.last().at(0).toMap().value(QStringLiteral("percent")).toInt(), 100);
}

void TestUploader::bareBodyWhenNotMultipart()
{
    QSignalSpy finished(m_plugin, &UploadInterface::uploadFinished);
    QVariantMap sent = task(QStringLiteral("administrasi"), 3 * kUnit + 7);
    // Same package and task with only isMultipart cleared; the receiver must still learn the file
    // name and hash and store the raw bytes.
    sent.insert(QStringLiteral("isMultipart"), false);
    m_plugin->append(sent);
    QVERIFY(waitForSignals(finished));
    QVERIFY(finished.at(0).at(0).toMap().value(QStringLiteral("success")).toBool());

    // value(0) gives a default Upload when nothing arrived, so the checks below fail instead of
    // reading past the list.
    const UploadReceiver::Upload got = m_receiver->uploads().value(0);
    QVERIFY(!got.multipart);
    QCOMPARE(got.fileName, QStringLiteral("{b7}-{42}-{administrasi}.rhs"));
    QCOMPARE(got.hash, sent.value(QStringLiteral("hash")).toString());
    QCOMPARE(fileBytes(got.storedPath), m_files.value(QStringLiteral("administrasi")));
    QCOMPARE(got.answer, QByteArray("{\"status\":\"ok\"}"));
}

void TestUploader::outcomes_data()
{
    // fault picks either a service-side plan in the planner or a change to the task; message is a
    // substring expected in errorMessage and reply a substring expected in the reply.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reply");
    // The transfer succeeds; whether the service took the package is the answer's business.
    QTest::newRow("service refuses") << "refuse" << true << ""
                                     << "\"message\":\"closed\"";
    QTest::newRow("checksum does not match") << "wrong hash" << true << ""
                                             << "hash mismatch";
    QTest::newRow("HTTP error") << "http 503" << false << "HTTP status 503"
                                << "busy";
    QTest::newRow("connection cut") << "cut" << false << "The upload failed"
                                    << "";
    QTest::newRow("package missing") << "no file" << false << "The package file does not exist"
                                     << "";
    QTest::newRow("not a web address") << "ftp" << false << "The upload address is not valid"
                                       << "";
    QTest::newRow("no checksum") << "no hash" << false << "The package checksum is missing"
                                 << "";
    QTest::newRow("form field without key") << "no key" << false << "Form field key is invalid"
                                            << "";
}

void TestUploader::outcomes()
{
    QFETCH(QString, fault);
    QFETCH(bool, success);
    QFETCH(QString, message);
    QFETCH(QString, reply);
    // Faults without a branch here get a default plan and act on the task instead.
    m_receiver->setPlanner([fault](const QString&) {
        UploadReceiver::Plan plan;
        if (fault == QLatin1String("refuse")) {
            plan.outcome = UploadReceiver::Outcome::Refuse;
            plan.message = QStringLiteral("closed");
        } else if (fault == QLatin1String("http 503")) {
            plan.outcome = UploadReceiver::Outcome::HttpError;
            plan.status = 503;
            plan.message = QStringLiteral("busy");
        } else if (fault == QLatin1String("cut")) {
            plan.outcome = UploadReceiver::Outcome::Cut;
            // Cutting after one unit of an eight-unit package breaks the body part-way.
            plan.cutAfter = kUnit;
        }
        return plan;
    });
    QVariantMap sent = task(QStringLiteral("harga"), 8 * kUnit);
    if (fault == QLatin1String("wrong hash"))
        sent.insert(QStringLiteral("hash"), QString(32, QLatin1Char('0')));
    else if (fault == QLatin1String("no file"))
        sent.insert(QStringLiteral("document"), m_ws->filePath(QStringLiteral("packages/missing.rhs")));
    else if (fault == QLatin1String("ftp"))
        sent.insert(QStringLiteral("url"), QUrl(QStringLiteral("ftp://127.0.0.1/upload")));
    else if (fault == QLatin1String("no hash"))
        sent.remove(QStringLiteral("hash"));
    else if (fault == QLatin1String("no key"))
        sent.insert(QStringLiteral("fields"), QVariantList { QVariantMap { { QStringLiteral("value"), 1 } } });

    QSignalSpy errors(m_plugin, &UploadInterface::uploadError);
    QSignalSpy finished(m_plugin, &UploadInterface::uploadFinished);
    m_plugin->append(sent);
    QVERIFY(waitForSignals(finished));
    // A short wait after the first finished signal, so a second, late one would be counted.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    const QVariantMap result = finished.at(0).at(0).toMap();
    QCOMPARE(result.value(QStringLiteral("success")).toBool(), success);
    QCOMPARE(result.value(QStringLiteral("name")).toString(), QStringLiteral("harga"));
    QVERIFY2(result.value(QStringLiteral("reply")).toString().contains(reply),
        qPrintable(result.value(QStringLiteral("reply")).toString()));
    // A failure emits uploadError exactly once, carrying the same map as finished; a success emits
    // none.
    QCOMPARE(errors.count(), success ? 0 : 1);
    if (!success) {
        const QString error = result.value(QStringLiteral("errorMessage")).toString();
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(!error.contains(kToken));
        QCOMPARE(errors.at(0).at(0).toMap(), result);
    }
}

void TestUploader::atMostTwoAtOnce()
{
    m_receiver->setPlanner([](const QString&) {
        UploadReceiver::Plan plan;
        // At this rate an eight-unit package of 524,288 bytes takes about an eighth of a second,
        // long enough for transfers to overlap while all four tasks are queued.
        plan.bytesPerSecond = 4 * 1024 * 1024;
        return plan;
    });
    QList<int> order;
    int running = 0;
    int most = 0;
    connect(m_plugin, &UploadInterface::uploadStarted, this, [&](const QVariantMap& ctx) {
        order.append(ctx.value(QStringLiteral("statusIndex")).toInt());
        // most keeps the highest of the count tracked from the signals and the plugin's own
        // activeCount, so either one going above two fails the test.
        most = std::max({ most, ++running, m_plugin->activeCount() });
    });
    connect(m_plugin, &UploadInterface::uploadFinished, this, [&] { --running; });
    QSignalSpy finished(m_plugin, &UploadInterface::uploadFinished);
    for (int i = 0; i < 4; ++i)
        m_plugin->append(task(QStringLiteral("p%1").arg(i), 8 * kUnit, i));
    QVERIFY(waitForSignals(finished, 4));
    // The lambdas capture locals by reference, so they must be disconnected before those locals go
    // away at the end of the function.
    disconnect(m_plugin, nullptr, this, nullptr);
    QCOMPARE(most, 2);
    // Queued tasks must start in the order they were appended.
    QCOMPARE(order, QList<int>({ 0, 1, 2, 3 }));
    QCOMPARE(m_receiver->completeUploads().size(), 4);
    QCOMPARE(m_plugin->activeCount(), 0);
}

void TestUploader::pauseThenResumeSendsAgainFromTheStart()
{
    // The hold keeps the first upload open at the service, so stop finds it running.
    const auto held = holdUploads();
    Spies spies(m_plugin);
    const QVariantMap sent = task(QStringLiteral("harga"), 24 * kUnit);
    m_plugin->append(sent);
    QVERIFY(waitForSignals(spies.started));
    // Lets part of the body reach the service before stopping.
    QTest::qWait(100);

    // stop without cancel pauses: stopped is emitted within the call, and the task no longer
    // counts as active.
    m_plugin->stop(sent);
    QCOMPARE(spies.stopped.count(), 1);
    QCOMPARE(spies.stopped.at(0).at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("harga"));
    QCOMPARE(m_plugin->activeCount(), 0);
    // Still open: appending it again without "forced" is no second task.
    m_plugin->append(sent);
    // The paused task is still known to the plugin, so a plain append gets one error and, as the
    // wait below shows, no finished.
    QTRY_COMPARE(spies.errors.count(), 1);
    QTest::qWait(300);
    QCOMPARE(spies.finished.count(), 0);

    *held = false;
    QVariantMap resumed = sent;
    // forced makes append take a task that is still open as paused, and the flag comes back in the
    // finished context.
    resumed.insert(QStringLiteral("forced"), true);
    m_plugin->append(resumed);
    QVERIFY(waitForSignals(spies.finished));
    QCOMPARE(spies.started.count(), 2);
    const QVariantMap result = spies.finished.at(0).at(0).toMap();
    QVERIFY(result.value(QStringLiteral("success")).toBool());
    QVERIFY(result.value(QStringLiteral("forced")).toBool());
    // Two attempts reached the service; the resumed one carried the whole package from its
    // first byte (one resumed from the middle would not match the checksum).
    QTRY_COMPARE(m_receiver->uploads().size(), 2);
    const QList<UploadReceiver::Upload> complete = m_receiver->completeUploads();
    QVERIFY(!complete.isEmpty());
    QCOMPARE(complete.last().answer, QByteArray("{\"status\":\"ok\"}"));
    QCOMPARE(fileBytes(complete.last().storedPath), m_files.value(QStringLiteral("harga")));
    QCOMPARE(spies.finished.count(), 1);
}

void TestUploader::cancelEndsRunningPausedAndWaitingTasks()
{
    const auto held = holdUploads();
    Spies spies(m_plugin);
    // With holds on and at most two running at once, running and paused start while waiting stays
    // queued, which the wait for two started signals relies on.
    QVariantMap running = task(QStringLiteral("running"), 24 * kUnit, 0);
    QVariantMap paused = task(QStringLiteral("paused"), 24 * kUnit, 1);
    QVariantMap waiting = task(QStringLiteral("waiting"), 24 * kUnit, 2);
    // Appends copies, so the cancel flag added below changes only the maps later passed to stop.
    for (const QVariantMap& t : { running, paused, waiting })
        m_plugin->append(t);
    QVERIFY(waitForSignals(spies.started, 2));
    for (QVariantMap* t : { &running, &paused, &waiting })
        t->insert(QStringLiteral("cancel"), true);

    // Cancelling a queued task finishes it at once, within stop, with cancelled set.
    m_plugin->stop(waiting);
    QCOMPARE(finishedOf(spies.finished, QStringLiteral("waiting")).value(QStringLiteral("cancelled")).toBool(), true);
    QVariantMap pause = paused;
    // Without cancel the same kind of stop pauses instead and emits stopped once.
    pause.remove(QStringLiteral("cancel"));
    m_plugin->stop(pause);
    QCOMPARE(spies.stopped.count(), 1);
    // Cancelling the running task and the paused one ends each with finished, not with stopped or
    // an error.
    m_plugin->stop(running);
    m_plugin->stop(paused);

    QCOMPARE(spies.finished.count(), 3);
    for (const QString& name : { QStringLiteral("running"), QStringLiteral("paused"), QStringLiteral("waiting") }) {
        const QVariantMap result = finishedOf(spies.finished, name);
        QCOMPARE(result.value(QStringLiteral("success")).toBool(), false);
        QCOMPARE(result.value(QStringLiteral("cancelled")).toBool(), true);
        QCOMPARE(result.value(QStringLiteral("errorMessage")).toString(), QStringLiteral("The upload was cancelled"));
    }
    QCOMPARE(spies.errors.count(), 0);
    QCOMPARE(spies.stopped.count(), 1);
    QCOMPARE(m_plugin->activeCount(), 0);
    // Nothing is left open to finish a second time or to start late.
    m_plugin->stop(
        QVariantMap { { QStringLiteral("uuid"), QStringLiteral("{request-1}") }, { QStringLiteral("cancel"), true } });
    QTest::qWait(100);
    QCOMPARE(spies.finished.count(), 3);
    QCOMPARE(spies.started.count(), 2);
    *held = false;
}

void TestUploader::serverList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("servers");
    // A bare JSON array and an object holding a servers array both count; a body that is not JSON
    // and an HTTP 500 both fail with no servers.
    QTest::newRow("a list") << 200 << QByteArray("[{\"name\":\"a\",\"url\":\"http://a\"},{\"name\":\"b\"}]") << true
                            << 2;
    QTest::newRow("an object with a list") << 200 << QByteArray("{\"servers\":[{\"name\":\"a\"}]}") << true << 1;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << 0;
    QTest::newRow("HTTP error") << 500 << QByteArray("down") << false << 0;
}

void TestUploader::serverList()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, success);
    QFETCH(int, servers);
    m_service.setStatus(QStringLiteral("/servers"), status, answer);
    // Taken before the request, so a failed fetch can be shown to leave the stored list as it was.
    const QVariantMap before = m_plugin->servers();
    QSignalSpy listed(m_plugin, &UploadInterface::listServerRetrieved);
    m_plugin->selectServer(
        { { QStringLiteral("url"), m_service.url(QStringLiteral("/servers")) }, { QStringLiteral("tag"), 7 } });
    QVERIFY(waitForSignals(listed));
    const QVariantMap result = listed.at(0).at(0).toMap();
    QCOMPARE(result.value(QStringLiteral("success")).toBool(), success);
    QCOMPARE(result.value(QStringLiteral("servers")).toList().size(), servers);
    QCOMPARE(result.value(QStringLiteral("tag")).toInt(), 7);
    QCOMPARE(result.contains(QStringLiteral("errorMessage")), !success);
    // On success servers() holds exactly the answer map; on failure it is unchanged.
    QCOMPARE(m_plugin->servers(), success ? result : before);
}

QTEST_MAIN(TestUploader)
#include "tst_uploader.moc"
