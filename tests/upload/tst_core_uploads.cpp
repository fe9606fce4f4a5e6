/*
 * Tests the controller's upload slots end to end. One StandInService runs for the whole test case.
 * Each test gets a fresh EnvelopeFixture and a new UploadReceiver mounted at /upload, which stores
 * into the fixture's workspace. Tests write random packages under data/packages, invoke the
 * controller, and check its signals and answers against what the receiver recorded. Receiver plans
 * make the service refuse, answer late or hold a transfer, and m_packages keeps each envelope's
 * bytes for comparing contents and MD5 sums.
 */
#include "EnvelopeFixture.h"
#include "LogCapture.h"
#include "StandInService.h"
#include "UploadReceiver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include <atomic>

namespace {

// The token is also searched for in the captured log, where it must never appear.
const QString kToken = QStringLiteral("tok-core-0815");
const QString kUuid = QStringLiteral("uuid");

// Random bytes after the magic give each package its own MD5. A size smaller than the magic still
// yields the whole magic.
QByteArray packageBytes(int size)
{
    // What the controller checks of a sealed package: its magic; the rest is opaque.
    QByteArray bytes("\x02\x03QLT");
    while (bytes.size() < size)
        bytes.append(static_cast<char>(QRandomGenerator::global()->bounded(256)));
    return bytes;
}

// A failed read yields a fixed marker rather than empty bytes, so it cannot pass a comparison by
// accident.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

// The bidder's uploads through the controller, with the real uploader plugin from
// plugins/bin and the stand-in service on loopback.
class TestCoreUploads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoPackagesGiveOneSummary();
    void summaryNeedsEveryPackageAccepted_data();
    void summaryNeedsEveryPackageAccepted();
    void refusalsHandNothingToThePlugin_data();
    void refusalsHandNothingToThePlugin();
    void pauseResumeAndCancel();
    void serverListReachesThePage();
    void receiptCheck_data();
    void receiptCheck();

private:
    QString writePackage(const QString& envelope, int size);
    QVariantMap request(const QStringList& envelopes) const;

    StandInService m_service;
    std::shared_ptr<UploadReceiver> m_receiver;
    std::unique_ptr<EnvelopeFixture> m_f;
    QMap<QString, QByteArray> m_packages;
};

// The service is started once and reused by every test; only its /upload receiver is replaced per
// test.
void TestCoreUploads::initTestCase()
{
    QVERIFY(m_service.start());
}

void TestCoreUploads::init()
{
    // A new fixture per test means a new workspace and controller, so packages and stored uploads
    // never leak between tests.
    m_f = std::make_unique<EnvelopeFixture>();
    m_packages.clear();
    // If makeDir fails it returns an empty string, and the receiver then falls back to its own
    // temporary folder.
    m_receiver = std::make_shared<UploadReceiver>(m_f->ws.makeDir(QStringLiteral("service")));
    m_service.setUploadReceiver(QStringLiteral("/upload"), m_receiver);
}

void TestCoreUploads::cleanup()
{
    m_f.reset();
}

QString TestCoreUploads::writePackage(const QString& envelope, int size)
{
    const QByteArray bytes = packageBytes(size);
    m_packages.insert(envelope, bytes);
    // The file name puts the envelope inside braces after {u1}-{t1}; it is also the file name the
    // receiver later sees.
    return m_f->ws.writeFile(QStringLiteral("data/packages/{u1}-{t1}-{%1}.rhs").arg(envelope), bytes);
}

QVariantMap TestCoreUploads::request(const QStringList& envelopes) const
{
    QVariantList packages;
    for (const QString& envelope : envelopes) {
        // Each package carries one form field "kind" holding its envelope name, so a received
        // upload can be matched back to its package.
        packages.append(QVariantMap { { QStringLiteral("envelope"), envelope },
            { QStringLiteral("fields"),
                QVariantList { QVariantMap {
                    { QStringLiteral("key"), QStringLiteral("kind") }, { QStringLiteral("value"), envelope } } } } });
    }
    // The URL carries its own query, including an old token. The tests expect the controller to
    // replace that query with access_token and kToken, and to copy each key named in
    // additionalKeys ("tab") into the tasks.
    return EnvelopeFixture::tender(
        { { QStringLiteral("url"), m_service.url(QStringLiteral("/upload?page=7&access_token=old")).toString() },
            { QStringLiteral("accessToken"), kToken }, { QStringLiteral("packages"), packages },
            { QStringLiteral("isMultipart"), true }, { QStringLiteral("tab"), QStringLiteral("offer") },
            { QStringLiteral("additionalKeys"), QStringList { QStringLiteral("tab") } } });
}

void TestCoreUploads::twoPackagesGiveOneSummary()
{
    writePackage(QStringLiteral("administrasi"), 300 * 1024);
    writePackage(QStringLiteral("harga"), 70 * 1024);
    LogCapture log;
    QSignalSpy started(m_f->core, SIGNAL(uploadStarted(QVariantMap)));
    QSignalSpy finished(m_f->core, SIGNAL(uploadFinished(QVariantMap)));
    QSignalSpy uploaded(m_f->core, SIGNAL(uploaded(QVariantMap)));
    QMetaObject::invokeMethod(m_f->core, "upload", Q_ARG(QVariantMap, request({ "administrasi", "harga" })));
    QVERIFY(waitForSignals(uploaded));
    // A short wait after the first summary lets an unexpected second one show up in the counts.
    QTest::qWait(50);
    QCOMPARE(uploaded.count(), 1);
    QCOMPARE(finished.count(), 2);

    // Handed over in order, each with its position, the page's extra keys and a URL whose
    // query is only the token.
    QCOMPARE(started.count(), 2);
    for (int i = 0; i < 2; ++i) {
        const QVariantMap task = started.at(i).at(0).toMap();
        QCOMPARE(task.value(QStringLiteral("statusIndex")).toInt(), i);
        QCOMPARE(task.value(QStringLiteral("tab")).toString(), QStringLiteral("offer"));
        QCOMPARE(task.value(QStringLiteral("isMultipart")).toBool(), true);
        QVERIFY(task.contains(QStringLiteral("macAddress")));
        QCOMPARE(task.value(QStringLiteral("url")).toUrl().query(), QStringLiteral("access_token=") + kToken);
    }

    const QVariantMap summary = uploaded.at(0).at(0).toMap();
    QVERIFY(summary.value(QStringLiteral("success")).toBool());
    QCOMPARE(summary.value(QStringLiteral("total")).toInt(), 2);
    const QVariantMap status = summary.value(QStringLiteral("status")).toMap();
    // The status map holds the package indexes as false and the envelope names as true.
    QCOMPARE(status, QVariantMap({ { "0", false }, { "1", false }, { "administrasi", true }, { "harga", true } }));
    const QVariantList data = summary.value(QStringLiteral("data")).toList();
    QCOMPARE(data.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QVariantMap item = data.at(i).toMap();
        const QString envelope = item.value(QStringLiteral("name")).toString();
        QCOMPARE(item.value(QStringLiteral("statusIndex")).toInt(), i);
        QCOMPARE(item.value(QStringLiteral("hash")).toString(),
            QString::fromLatin1(QCryptographicHash::hash(m_packages.value(envelope), QCryptographicHash::Md5).toHex()));
        // The transport keys of a task must not leak into the summary items.
        for (const char* absent : { "url", "isMultipart", "tab" })
            QVERIFY2(!item.contains(QLatin1String(absent)), absent);
    }

    // The two uploads may end in either order, so each is matched by its "kind" field rather than
    // by position.
    const QList<UploadReceiver::Upload> uploads = m_receiver->completeUploads();
    QCOMPARE(uploads.size(), 2);
    for (const UploadReceiver::Upload& got : uploads) {
        const QString envelope = got.fields.value(QStringLiteral("kind"));
        QCOMPARE(got.fileName, QStringLiteral("{u1}-{t1}-{%1}.rhs").arg(envelope));
        QCOMPARE(fileBytes(got.storedPath), m_packages.value(envelope));
        QCOMPARE(got.url.query(), QStringLiteral("access_token=") + kToken);
    }
    QVERIFY(!log.contains(kToken));
}

void TestCoreUploads::summaryNeedsEveryPackageAccepted_data()
{
    QTest::addColumn<QString>("refused");
    QTest::newRow("first refused, second taken") << "administrasi";
    QTest::newRow("last refused") << "harga";
}

void TestCoreUploads::summaryNeedsEveryPackageAccepted()
{
    QFETCH(QString, refused);
    writePackage(QStringLiteral("administrasi"), 64 * 1024);
    writePackage(QStringLiteral("harga"), 64 * 1024);
    // The planner matches by file name, which holds the envelope name in braces.
    m_receiver->setPlanner([refused](const QString& fileName) {
        UploadReceiver::Plan plan;
        if (fileName.contains(refused)) {
            plan.outcome = UploadReceiver::Outcome::Refuse;
            plan.message = QStringLiteral("the %1 envelope is closed").arg(refused);
            // The refused package finishes first, so the summary follows an accepted one.
            if (refused == QLatin1String("harga"))
                plan.answerDelayMs = 300;
        }
        return plan;
    });
    const QVariantMap summary = m_f->ask("upload", "uploaded", request({ "administrasi", "harga" }));
    // The refused package's message from the service becomes the summary's errorMessage, whichever
    // package it was.
    QCOMPARE(summary.value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(summary.value(QStringLiteral("errorMessage")).toString(),
        QStringLiteral("the %1 envelope is closed").arg(refused));
    QCOMPARE(summary.value(QStringLiteral("status")).toMap().value(refused).toBool(), false);
}

void TestCoreUploads::refusalsHandNothingToThePlugin_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("no packages") << "no packages"
                                 << "packages are required";
    QTest::newRow("no session") << "no session"
                                << "session is not loaded";
    QTest::newRow("another session") << "other session"
                                     << "Wrong session key";
    QTest::newRow("owner missing") << "no owner"
                                   << "owner and objId are required";
    QTest::newRow("address not valid") << "bad url"
                                       << "Url is invalid";
    QTest::newRow("no token") << "no token"
                              << "AccessToken is invalid";
    QTest::newRow("second package missing") << "missing"
                                            << "File doesn't exist";
    QTest::newRow("second package not sealed") << "not rhs"
                                               << "File is not rhs";
    QTest::newRow("field without key") << "no key"
                                       << "Form field key is invalid";
    QTest::newRow("envelope name leaves the folder") << "unsafe"
                                                     << "Identifier is not valid";
}

void TestCoreUploads::refusalsHandNothingToThePlugin()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    writePackage(QStringLiteral("administrasi"), 1024);
    writePackage(QStringLiteral("harga"), 1024);
    QVariantMap ctx = request({ "administrasi", "harga" });
    QVariantList packages = ctx.value(QStringLiteral("packages")).toList();
    // Each fault changes one thing in an otherwise valid request or setup.
    if (fault == QLatin1String("no packages"))
        ctx.insert(QStringLiteral("packages"), QVariantList());
    else if (fault == QLatin1String("no session"))
        m_f = std::make_unique<EnvelopeFixture>(false);
    else if (fault == QLatin1String("other session"))
        m_f->core->setUserSessionName(QStringLiteral("u1:t2"));
    else if (fault == QLatin1String("no owner")) {
        // The session check comes first; a missing owner stands as "default" in its key.
        m_f->core->setUserSessionName(QStringLiteral("default:t1"));
        ctx.insert(QStringLiteral("owner"), QString());
    } else if (fault == QLatin1String("bad url"))
        ctx.insert(QStringLiteral("url"), QStringLiteral("http://[::1"));
    else if (fault == QLatin1String("no token"))
        ctx.remove(QStringLiteral("accessToken"));
    else if (fault == QLatin1String("missing"))
        QFile::remove(m_f->ws.filePath(QStringLiteral("data/packages/{u1}-{t1}-{harga}.rhs")));
    else if (fault == QLatin1String("not rhs"))
        m_f->ws.writeFile(QStringLiteral("data/packages/{u1}-{t1}-{harga}.rhs"), "PK\x03\x04 a zip");
    else if (fault == QLatin1String("unsafe"))
        packages[1] = QVariantMap { { QStringLiteral("envelope"), QStringLiteral("../harga") } };
    else if (fault == QLatin1String("no key"))
        packages[1] = QVariantMap { { QStringLiteral("envelope"), QStringLiteral("harga") },
            { QStringLiteral("fields"), QVariantList { QVariantMap { { QStringLiteral("value"), 1 } } } } };
    // packages is a copy of the list, so it must be put back for the faults that edited it.
    if (fault == QLatin1String("unsafe") || fault == QLatin1String("no key"))
        ctx.insert(QStringLiteral("packages"), packages);

    QSignalSpy started(m_f->core, SIGNAL(uploadStarted(QVariantMap)));
    const QVariantMap answer = m_f->ask("upload", "uploaded", ctx);
    QCOMPARE(answer.value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(answer.value(QStringLiteral("errorMessage")).toString(), message);
    // A uuid is given for every refusal except the one with no packages.
    QCOMPARE(answer.contains(kUuid), fault != QLatin1String("no packages"));
    // Waits so that a start sent late would still be counted before checking that none came.
    QTest::qWait(200);
    QCOMPARE(started.count(), 0);
    // The receiver got no request at all, so nothing reached the service.
    QVERIFY(m_receiver->uploads().isEmpty());
}

void TestCoreUploads::pauseResumeAndCancel()
{
    // The flag is set from the start, so the receiver reads none of the file and the upload is
    // still running when it is paused.
    auto held = std::make_shared<std::atomic<bool>>(true);
    m_receiver->setPlanner([held](const QString&) {
        UploadReceiver::Plan plan;
        plan.held = held;
        return plan;
    });
    writePackage(QStringLiteral("harga"), 1536 * 1024);
    QSignalSpy started(m_f->core, SIGNAL(uploadStarted(QVariantMap)));
    QSignalSpy stopped(m_f->core, SIGNAL(uploadStopped(QVariantMap)));
    QSignalSpy uploaded(m_f->core, SIGNAL(uploaded(QVariantMap)));
    QMetaObject::invokeMethod(m_f->core, "upload", Q_ARG(QVariantMap, request({ "harga" })));
    QVERIFY(waitForSignals(started));
    QVariantMap task = started.at(0).at(0).toMap();
    // The pause is sent with the task exactly as uploadStarted reported it.
    QMetaObject::invokeMethod(m_f->core, "uploadPause", Q_ARG(QVariantMap, task));
    QVERIFY(waitForSignals(stopped));

    // Nothing stored for this path: nothing happens.
    const QString path = task.value(QStringLiteral("document")).toString();
    // The resume request names only the file, so the controller must find the rest itself.
    const QVariantMap resume { { "filePath", path } };
    QMetaObject::invokeMethod(m_f->core, "uploadResume", Q_ARG(QVariantMap, resume));
    QTest::qWait(300);
    QCOMPARE(started.count(), 1);
    QCOMPARE(uploaded.count(), 0);

    // The page keeps the task under "upload:meta:" + path; resuming sends it again.
    *held = false;
    // The URL is turned into text so that the stored JSON holds it as a string.
    task.insert(QStringLiteral("url"), task.value(QStringLiteral("url")).toUrl().toString());
    // The task is stored under the key that the existing comment above describes, and set() must
    // succeed.
    QVERIFY(m_f->session->set("upload:meta:" + path.toLatin1(),
        QJsonDocument(QJsonObject::fromVariantMap(task)).toJson(QJsonDocument::Compact)));
    QMetaObject::invokeMethod(m_f->core, "uploadResume", Q_ARG(QVariantMap, resume));
    QVERIFY(waitForSignals(uploaded));
    // Resuming hands the task to the plugin again, which shows as a second start.
    QCOMPARE(started.count(), 2);
    QVERIFY(uploaded.at(0).at(0).toMap().value(QStringLiteral("success")).toBool());

    // Cancel ends the request with one summary that says so.
    *held = true;
    QMetaObject::invokeMethod(m_f->core, "upload", Q_ARG(QVariantMap, request({ "harga" })));
    // Waits for the third start, which belongs to this new request.
    QVERIFY(waitForSignals(started, 3));
    QMetaObject::invokeMethod(m_f->core, "uploadCancel", Q_ARG(QVariantMap, started.at(2).at(0).toMap()));
    QVERIFY(waitForSignals(uploaded, 2));
    const QVariantMap cancelled = uploaded.at(1).at(0).toMap();
    QCOMPARE(cancelled.value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(cancelled.value(QStringLiteral("errorMessage")).toString(), QStringLiteral("The upload was cancelled"));
    *held = false;
}

void TestCoreUploads::serverListReachesThePage()
{
    m_service.setContent(QStringLiteral("/servers"), "[{\"name\":\"a\"}]", "application/json");
    QSignalSpy got(m_f->core, SIGNAL(uploadGotServer(QVariantMap)));
    const QVariantMap ask { { "url", m_service.url(QStringLiteral("/servers")).toString() } };
    QMetaObject::invokeMethod(m_f->core, "uploadSelectServer", Q_ARG(QVariantMap, ask));
    QVERIFY(waitForSignals(got));
    // The list reaches the page intact, with its one entry.
    QCOMPARE(got.at(0).at(0).toMap().value(QStringLiteral("servers")).toList().size(), 1);
}

void TestCoreUploads::receiptCheck_data()
{
    QTest::addColumn<QByteArray>("hashFile");
    QTest::addColumn<QString>("receipt");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("exists");
    QTest::newRow("receipt of the stored hash") << QByteArray("c0ffee\n") << "{u1}-{t1}-{c0ffee}"
                                                << "u1" << true;
    QTest::newRow("another hash stored") << QByteArray("beef\n") << "{u1}-{t1}-{c0ffee}"
                                         << "u1" << false;
    QTest::newRow("no hash file") << QByteArray() << "{u1}-{t1}-{c0ffee}"
                                  << "u1" << false;
    // With no hash file, a receipt whose hash part is empty is found.
    QTest::newRow("no hash file: the hash part is empty") << QByteArray() << "{u1}-{t1}-{}"
                                                          << "u1" << true;
    // An owner containing a folder step is not accepted, even though the hash file matches.
    QTest::newRow("owner with a folder in it") << QByteArray("c0ffee\n") << "{u1}-{t1}-{c0ffee}"
                                               << "../u1" << false;
}

void TestCoreUploads::receiptCheck()
{
    QFETCH(QByteArray, hashFile);
    QFETCH(QString, receipt);
    QFETCH(QString, owner);
    QFETCH(bool, exists);
    // Rows with a null hashFile write no hash file at all.
    if (!hashFile.isNull())
        m_f->ws.writeFile(QStringLiteral("data/receipts/hash.txt"), hashFile);
    // The receipt file is named by the row, and its path is what a found answer must report.
    const QString path = m_f->ws.writeFile(QStringLiteral("data/receipts/") + receipt, "receipt");
    QVariantMap answer;
    QMetaObject::invokeMethod(m_f->core, "uploadReceiptCheck", Q_RETURN_ARG(QVariantMap, answer),
        Q_ARG(QString, QStringLiteral("t1")), Q_ARG(QString, owner));
    QCOMPARE(answer.value(QStringLiteral("exists")).toBool(), exists);
    if (exists) {
        // A found receipt reports its path and its modification time in Qt::TextDate format.
        QCOMPARE(answer.value(QStringLiteral("path")).toString(), path);
        QCOMPARE(answer.value(QStringLiteral("lastModified")).toString(),
            QFileInfo(path).lastModified().toString(Qt::TextDate));
    }
    // Passing ".pdf" as a suffix must give the very same answer for these receipt files.
    QVariantMap withSuffix;
    QMetaObject::invokeMethod(m_f->core, "uploadReceiptCheck", Q_RETURN_ARG(QVariantMap, withSuffix),
        Q_ARG(QString, QStringLiteral("t1")), Q_ARG(QString, owner), Q_ARG(QString, QStringLiteral(".pdf")));
    QCOMPARE(withSuffix, answer);
}

QTEST_MAIN(TestCoreUploads)
#include "tst_core_uploads.moc"
