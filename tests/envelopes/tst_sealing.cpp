// Sealing a bidder's envelopes and opening bidders' packages through the controller, with
// the real pack plugin from plugins/bin. What was sealed is checked with quelto-pack.
#include "EnvelopeFixture.h"
#include "PackTool.h"
#include "Utils.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The two envelope names used throughout; their values are part of both record keys and package
// file names.
const QString kAdm = QStringLiteral("administrasi-dan-teknis");
const QString kPriceEnvelope = QStringLiteral("harga");

// Seeded by the size, so equal sizes give equal bytes; the bidder tests add a digit to the size so
// that each bidder's document differs.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(size));
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(generator.bounded(256));
    return bytes;
}

QString md5Of(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty string, which never equals a real md5 from the summary.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// True when some file below root holds exactly these bytes.
bool holdsFileWith(const QString& root, const QByteArray& bytes)
{
    // Hidden files are included and every subfolder is walked, since the opened package may nest
    // its files.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Size is compared first so files that cannot match are never read.
        if (file.size() == bytes.size() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            return true;
    }
    return false;
}

// Where the controller writes the form data files: the program's temporary folder,
// which for a test program is the working folder's "data/temp".
QString formDataFolder()
{
    return QFileInfo(Utils::resourcePath(QStringLiteral("data/temp"))).absoluteFilePath();
}

int formDataFiles()
{
    // Only *.json files are counted, so other files in the folder do not affect the checks.
    return QDir(formDataFolder()).entryList({ QStringLiteral("*.json") }, QDir::Files).size();
}

// Every log line of the running test, to show that no key text reaches the log.
QStringList g_logLines;
// Kept so that keepLogLine passes each message on and the usual output still appears.
QtMessageHandler g_previousHandler = nullptr;

void keepLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Collected across every test of the program; threadSettingReachesTheEngine clears it before
    // its own run.
    g_logLines << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// True when a log line holds a run of the key text long enough to be part of it.
bool logShows(const QString& keyText)
{
    // Up to 24 characters from the middle of the key text; for a 100-character key that is
    // characters 50 to 73, long enough not to match by chance.
    const QString body = keyText.mid(keyText.size() / 2, 24);
    for (const QString& line : qAsConst(g_logLines)) {
        if (line.contains(body))
            return true;
    }
    return false;
}

// 24 MB keeps the test short; QUELTO_LARGE_ENVELOPE_MB asks for a larger envelope.
int largeEnvelopeMegabytes()
{
    bool ok = false;
    const int megabytes = qEnvironmentVariableIntValue("QUELTO_LARGE_ENVELOPE_MB", &ok);
    // A missing, non-numeric, zero or negative value falls back to 24.
    return ok && megabytes > 0 ? megabytes : 24;
}

QByteArray compact(const QVariantMap& content)
{
    return QJsonDocument::fromVariant(content).toJson(QJsonDocument::Compact);
}

QVariantMap category(const QString& name, const QString& kind, const QStringList& paths)
{
    return { { "name", name }, { "category", kind }, { "paths", paths } };
}

} // namespace

class TestSealing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sealsTwoEnvelopesIntoPackagesThatOpen();
    void categorySealedAloneAndWithdrawnWhenEmpty();
    void threadSettingReachesTheEngine();
    void envelopeThatIsNotJsonFailsAloneAndTheQueueGoesOn();
    void keyThePluginRefusesFailsEveryPackage();
    void refusedRequestLeavesNothingQueuedOrOnDisk();
    void sealingLargeEnvelopeKeepsTheGuiThreadTurning();
    void opensThreeBiddersOneAtATime();
    void damagedPackageFailsForItsBidderOnly();
    void checkUnpackedFindsAPackageOpenedIntoTheWorkspace();
    void refusals_data();
    void refusals();
    void exactlyOneFinishingItemIsTheLast();

private:
    QVariantMap sealRequest(const QStringList& envelopes) const;
    QVariantMap waitForPacked(EnvelopeFixture& f, int timeoutMs = 60000);
    void placePackage(const QString& path, const QByteArray& document);
    QVariantMap openRequest(const QStringList& bidders, const QString& prefix = QString()) const;

    // Temporary folder holding public.key and private.key, which quelto-pack reads by path.
    QTemporaryDir m_keys;
    // Key text sent to the controller in requests, filled by makeKeys.
    QString m_publicKey;
    QString m_privateKey;
};

void TestSealing::initTestCase()
{
    // Fails the whole run at once when the plugin was not built, instead of letting each test time
    // out.
    QVERIFY(QFileInfo::exists(QStringLiteral(QUELTO_PLUGIN_DIR "/libpacker.so")));
    QVERIFY(PackTool::makeKeys(m_keys.path(), &m_publicKey, &m_privateKey));
    // Turns on every quelto.* category so log lines reach keepLogLine for the thread and key-leak
    // checks.
    QLoggingCategory::setFilterRules(QStringLiteral("quelto.*=true"));
    g_previousHandler = qInstallMessageHandler(keepLogLine);
}

QVariantMap TestSealing::sealRequest(const QStringList& envelopes) const
{
    // additionalKeys lists companyName and druvoName, so those fields travel with the request and
    // companyName comes back in each summary item.
    return EnvelopeFixture::tender({ { "key", m_publicKey }, { "envelopes", envelopes },
        { "additionalKeys", QStringList { "companyName", "druvoName" } }, { "companyName", "PT Penawar" },
        { "druvoName", "DRUVO Kota" } });
}

// Sends packStart and waits for the one summary.
QVariantMap TestSealing::waitForPacked(EnvelopeFixture& f, int timeoutMs)
{
    QSignalSpy packed(f.core, &Core::packed);
    f.core->packStart();
    // An empty map on timeout makes the caller's success check fail.
    if (!waitForSignals(packed, 1, timeoutMs))
        return QVariantMap();
    QTest::qWait(300); // a second summary would show here
    // More than one summary gives a map holding only the count, so any success check on it fails.
    return packed.size() == 1 ? packed.first().first().toMap() : QVariantMap { { "summaries", packed.size() } };
}

void TestSealing::sealsTwoEnvelopesIntoPackagesThatOpen()
{
    EnvelopeFixture f;
    const QByteArray surat = randomBytes(5000), akta = randomBytes(7000), offer = randomBytes(3000);
    const QString suratPath = f.ws.writeFile("docs/surat.pdf", surat);
    const QString aktaPath = f.ws.writeFile("docs/akta.pdf", akta);
    const QString offerPath = f.ws.writeFile("docs/penawaran.xlsx", offer);
    const QByteArray adm = compact(
        { { "files", QVariantList { category("Surat", kAdm, { suratPath }), category("Akta", kAdm, { aktaPath }) } },
            { "data", QVariantMap { { "npwp", "01.234.567" } } } });
    const QByteArray priceContent
        = compact({ { "files", QVariantList { category("Penawaran", kPriceEnvelope, { offerPath }) } },
            { "data", QVariantMap { { "total", 1000 } } } });
    f.session->set("u1:t1:" + kAdm.toLatin1(), adm);
    f.session->set("u1:t1:harga", priceContent);

    QSignalSpy finished(f.core, &Core::packFinished);
    QSignalSpy progress(f.core, &Core::packProgress);
    QSignalSpy started(f.core, &Core::packStarted);
    QSignalSpy refused(f.core, &Core::packed);
    // pack only queues the envelopes and writes their form data files; nothing is sealed yet.
    emit f.core->pack(sealRequest({ kAdm, kPriceEnvelope }));
    QCOMPARE(refused.size(), 0);
    // One form data file per queued envelope.
    QCOMPARE(formDataFiles(), 2);

    const QVariantMap summary = waitForPacked(f);
    QCOMPARE(summary.value("success").toBool(), true);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(started.size(), 2);
    for (const QList<QVariant>& answer : qAsConst(finished))
        QCOMPARE(answer.first().toMap().value("success").toBool(), true);
    QCOMPARE(summary.value("total").toInt(), 2);
    QCOMPARE(summary.value("status").toMap(), (QVariantMap { { kAdm, true }, { kPriceEnvelope, true } }));
    // The seal summary has total but no count field.
    QVERIFY(!summary.contains("count"));
    QCOMPARE(formDataFiles(), 0); // the form data files are gone once sealed

    // Progress reaches the page and only rises within a package.
    QVERIFY(progress.size() > 0);
    // Last progress value seen for each package name; a name not seen yet starts at 0.
    QMap<QString, int> last;
    for (const QList<QVariant>& update : qAsConst(progress)) {
        const QVariantMap map = update.first().toMap();
        const int value = map.value("progress").toInt();
        QVERIFY(value >= last.value(map.value("name").toString(), 0));
        last[map.value("name").toString()] = value;
    }

    const QVariantList data = summary.value("data").toList();
    QCOMPARE(data.size(), 2);
    // Each package must hold its documents and also its stored form content; the order follows the
    // summary's data list.
    const QList<QPair<QString, QList<QByteArray>>> expected { { kAdm, { surat, akta, adm } },
        { kPriceEnvelope, { offer, priceContent } } };
    QByteArray readme;
    {
        // The README from config is placed in every package, so it must be found in each opened
        // one.
        QFile file(QStringLiteral(QUELTO_SOURCE_DIR "/config/README.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        readme = file.readAll();
    }
    for (int i = 0; i < 2; ++i) {
        const QVariantMap item = data.at(i).toMap();
        const QString name = expected.at(i).first;
        const QString path = f.ws.filePath("data/packages/{u1}-{t1}-{" + name + "}.rhs");
        // Both sides go through absoluteFilePath so relative or differently joined paths still
        // compare equal.
        QCOMPARE(QFileInfo(item.value("filePath").toString()).absoluteFilePath(), QFileInfo(path).absoluteFilePath());
        QCOMPARE(item.value("md5").toString(), md5Of(path));
        QCOMPARE(item.value("companyName").toString(), QString("PT Penawar"));

        const QString out = f.ws.filePath("opened/" + name);
        QString output;
        // Opened with quelto-pack and the private key file, independently of the controller.
        QCOMPARE(PackTool::run({ "open", "--key", m_keys.filePath("private.key"), "--out", out, path }, &output), 0);
        for (const QByteArray& bytes : expected.at(i).second)
            QVERIFY2(holdsFileWith(out, bytes), qPrintable(name));
        QVERIFY(holdsFileWith(out, readme));
    }
    // Only the packages are left in the packages folder.
    QCOMPARE(QDir(f.ws.filePath("data/packages")).entryList(QDir::Files).size(), 2);

    // The check finds both packages as ours and tells a missing one.
    const QVariantMap checked = f.ask("packCheck", "packChecked",
        f.tender({ { "envelopes", QStringList { kAdm, kPriceEnvelope, "lain" } }, { "task", 3 } }));
    QCOMPARE(checked.value("success").toBool(), true);
    QCOMPARE(checked.value("task").toInt(), 3);
    const QVariantMap result = checked.value("result").toMap();
    for (const QString& name : { kAdm, kPriceEnvelope }) {
        const QVariantMap entry = result.value(name).toMap();
        QCOMPARE(entry.value("exists").toBool(), true);
        QCOMPARE(entry.value("isRHS").toBool(), true);
        QCOMPARE(entry.value("md5").toString(), md5Of(entry.value("filePath").toString()));
    }
    QCOMPARE(result.value("lain").toMap(), (QVariantMap { { "exists", false } }));
    // A file at a package path whose content is not a package: it exists, but isRHS is false.
    f.ws.writeFile("data/packages/{u1}-{t1}-{palsu}.rhs", "not a package");
    const QVariantMap fake = f.ask("packCheck", "packChecked", f.tender({ { "name", "palsu" } }));
    QCOMPARE(fake.value("result").toMap().value("palsu").toMap().value("isRHS").toBool(), false);
    // The public key text must not appear in any log line of this run.
    QVERIFY(!logShows(m_publicKey));
}

void TestSealing::categorySealedAloneAndWithdrawnWhenEmpty()
{
    EnvelopeFixture f;
    const QByteArray akta = randomBytes(3000);
    const QString aktaPath = f.ws.writeFile("docs/akta.pdf", akta);
    // categoryData seals one category of the envelope into its own package, and its index comes
    // back in the summary.
    QVariantMap ctx = EnvelopeFixture::tender({ { "key", m_publicKey }, { "type", kAdm },
        { "categoryData",
            QVariantMap { { "name", "Akta" }, { "index", 2 }, { "paths", QStringList { aktaPath } } } } });
    QSignalSpy packed(f.core, &Core::packed);
    emit f.core->packCategory(ctx); // schedules itself, no packStart needed
    QVERIFY(waitForSignals(packed, 1, 60000));
    const QVariantMap summary = packed.first().first().toMap();
    QCOMPARE(summary.value("success").toBool(), true);
    // A category package adds {category} after the envelope in the file name.
    const QString path = f.ws.filePath("data/packages/{u1}-{t1}-{" + kAdm + "}-{Akta}.rhs");
    QCOMPARE(summary.value("data").toList().first().toMap().value("md5").toString(), md5Of(path));
    QCOMPARE(summary.value("data").toList().first().toMap().value("index").toInt(), 2);
    QVERIFY(PackTool::run({ "open", "--key", m_keys.filePath("private.key"), "--out", f.ws.filePath("o"), path }) == 0);
    QVERIFY(holdsFileWith(f.ws.filePath("o"), akta));

    // The category emptied: its package goes, and nothing is answered.
    ctx["categoryData"] = QVariantMap { { "name", "Akta" }, { "paths", QStringList() } };
    emit f.core->packCategory(ctx);
    // Checked right after emit, so the removal has to happen before emit returns.
    QVERIFY(!QFileInfo::exists(path));
    // Waits so that a late summary would still be counted.
    QTest::qWait(400);
    QCOMPARE(packed.size(), 1);
}

// QUELTO_PACK_THREADS travels with every request to the plugin; 1 takes the one-thread path.
void TestSealing::threadSettingReachesTheEngine()
{
    // Set before the fixture is made; the guard clears it on every exit, failed checks included.
    qputenv("QUELTO_PACK_THREADS", "1");
    const auto unset = qScopeGuard([] { qunsetenv("QUELTO_PACK_THREADS"); });
    EnvelopeFixture f;
    const QString path = f.ws.writeFile("docs/akta.pdf", randomBytes(3000));
    const QVariantMap ctx = EnvelopeFixture::tender({ { "key", m_publicKey }, { "type", kAdm },
        { "categoryData", QVariantMap { { "name", "Akta" }, { "index", 1 }, { "paths", QStringList { path } } } } });
    QSignalSpy packed(f.core, &Core::packed);
    // Cleared so only lines from this run are checked.
    g_logLines.clear();
    emit f.core->packCategory(ctx);
    QVERIFY(waitForSignals(packed, 1, 60000));
    QVERIFY(packed.first().first().toMap().value("success").toBool());
    // Every "sealing on" line must say one thread; at least one such line must exist.
    const QStringList lines = g_logLines.filter(QStringLiteral("sealing on "));
    QVERIFY(!lines.isEmpty());
    for (const QString& line : lines)
        QCOMPARE(line, QStringLiteral("sealing on 1 thread(s)"));
}

void TestSealing::envelopeThatIsNotJsonFailsAloneAndTheQueueGoesOn()
{
    EnvelopeFixture f;
    const QString offerPath = f.ws.writeFile("docs/penawaran.xlsx", randomBytes(2000));
    // This record is plain text, so its package fails while harga still seals.
    f.session->set("u1:t1:rusak", "bukan json");
    f.session->set(
        "u1:t1:harga", compact({ { "files", QVariantList { category("Penawaran", kPriceEnvelope, { offerPath }) } } }));
    QSignalSpy finished(f.core, &Core::packFinished);
    emit f.core->pack(sealRequest({ "rusak", kPriceEnvelope }));
    const QVariantMap summary = waitForPacked(f);
    QCOMPARE(summary.value("success").toBool(), false);
    // One failing envelope makes the summary's success false; the status map keeps each outcome
    // apart.
    QCOMPARE(summary.value("status").toMap(), (QVariantMap { { "rusak", false }, { kPriceEnvelope, true } }));
    QCOMPARE(finished.size(), 2);
    QMap<QString, QVariantMap> byName;
    for (const QList<QVariant>& answer : qAsConst(finished))
        byName[answer.first().toMap().value("name").toString()] = answer.first().toMap();
    QCOMPARE(byName.value("rusak").value("success").toBool(), false);
    QVERIFY(!byName.value("rusak").value("errorMessage").toString().isEmpty());
    QCOMPARE(byName.value(kPriceEnvelope).value("success").toBool(), true);
    QVERIFY(QFileInfo::exists(f.ws.filePath("data/packages/{u1}-{t1}-{harga}.rhs")));
}

void TestSealing::keyThePluginRefusesFailsEveryPackage()
{
    EnvelopeFixture f;
    const QString offerPath = f.ws.writeFile("docs/penawaran.xlsx", "x");
    const QByteArray content
        = compact({ { "files", QVariantList { category("Penawaran", kPriceEnvelope, { offerPath }) } },
            { "data", QVariantMap { { "a", 1 } } } });
    f.session->set("u1:t1:harga", content);
    f.session->set("u1:t1:lain", content);
    QSignalSpy finished(f.core, &Core::packFinished);
    QVariantMap request = sealRequest({ kPriceEnvelope, "lain" });
    // Key text that the plugin rejects; the expected message is the plugin's own.
    request["key"] = "not a key text";
    emit f.core->pack(request);
    // A shorter timeout, since rejecting the key needs no real sealing work.
    const QVariantMap summary = waitForPacked(f, 10000);
    QCOMPARE(summary.value("success").toBool(), false);
    QCOMPARE(finished.size(), 2);
    for (const QList<QVariant>& answer : qAsConst(finished)) {
        QCOMPARE(answer.first().toMap().value("success").toBool(), false);
        QCOMPARE(answer.first().toMap().value("errorMessage").toString(), QString("Gagal kunci publik tidak valid."));
    }
    // Form data files are removed even when every package failed.
    QCOMPARE(formDataFiles(), 0);
}

void TestSealing::refusedRequestLeavesNothingQueuedOrOnDisk()
{
    EnvelopeFixture f;
    // harga has form data but no files; kosong was never saved, which refuses the request.
    f.session->set("u1:t1:harga", compact({ { "data", QVariantMap { { "a", 1 } } } }));
    // The second envelope is refused after the first one's form data was written.
    QVariantMap answer = f.ask("pack", "packed", sealRequest({ kPriceEnvelope, "kosong" }));
    QCOMPARE(answer.value("errorMessage").toString(), QString("Data is empty"));
    // statusIndex names the envelope that caused the refusal.
    QCOMPARE(answer.value("statusIndex").toString(), QString("kosong"));
    // harga's form data file, already written, is removed with the refusal.
    QCOMPARE(formDataFiles(), 0);

    // A form data file that cannot be written refuses the request: no package without
    // its data.
    const QString appDir = QCoreApplication::applicationDirPath();
    // If a temporary folder exists beside the program, blocking the workspace one might not stop
    // the write, so the test is skipped.
    if (QFileInfo::exists(appDir + "/../data/temp") || QFileInfo::exists(appDir + "/data/temp"))
        QSKIP("a program temporary folder exists beside the tests");
    QVERIFY(QDir(f.ws.filePath("data/temp")).removeRecursively());
    // A plain file named data/temp stands where the folder was, so nothing can be created inside
    // it.
    QFile blocker(f.ws.filePath("data/temp"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    answer = f.ask("pack", "packed", sealRequest({ kPriceEnvelope }));
    QCOMPARE(answer.value("success").toBool(), false);
    QCOMPARE(
        answer.value("errorMessage").toString(), QString("The form data could not be written to a temporary file"));

    QSignalSpy finished(f.core, &Core::packFinished);
    // After both refusals, running the queue must finish no package.
    f.core->packStart();
    QTest::qWait(600);
    QCOMPARE(finished.size(), 0);
}

void TestSealing::sealingLargeEnvelopeKeepsTheGuiThreadTurning()
{
    EnvelopeFixture f;
    const QString big = f.ws.writeFile("docs/besar.bin", randomBytes(largeEnvelopeMegabytes() * 1024 * 1024));
    f.session->set(
        "u1:t1:harga", compact({ { "files", QVariantList { category("Besar", kPriceEnvelope, { big }) } } }));
    QSignalSpy finished(f.core, &Core::packFinished);
    QSignalSpy progress(f.core, &Core::packProgress);
    emit f.core->pack(sealRequest({ kPriceEnvelope }));

    // A timer every 20 ms counts ticks and records the longest gap between them; both grow worse
    // if sealing blocks the event loop.
    int ticks = 0;
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        longestGap = qMax(longestGap, sinceTick.restart());
    });
    timer.start(20);
    QElapsedTimer elapsed;
    elapsed.start();
    // The timeout grows one second per megabyte; the default 24 MB gives 144000 ms.
    const QVariantMap summary = waitForPacked(f, 120000 + largeEnvelopeMegabytes() * 1000);
    timer.stop();
    QCOMPARE(summary.value("success").toBool(), true);
    QVERIFY2(longestGap < 1500, qPrintable(QString::number(longestGap)));
    // At least a quarter of the ticks expected; after 10 s, 500 are expected and more than 125 are
    // needed.
    QVERIFY(ticks > elapsed.elapsed() / 20 / 4);
    QVERIFY(progress.size() >= 3);
    // Progress must have risen from the first update to the last.
    QVERIFY(progress.last().first().toMap().value("progress").toInt()
        > progress.first().first().toMap().value("progress").toInt());
}

void TestSealing::placePackage(const QString& path, const QByteArray& document)
{
    // The document is written beside the package path, sealed, then deleted, so only the package
    // stays.
    const QString doc = path + ".doc";
    QFile file(doc);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();
    QCOMPARE(
        PackTool::run({ "seal", "--quiet", "--key", m_keys.filePath("public.key"), "--out", path, "Penawaran=" + doc }),
        0);
    QFile::remove(doc);
}

QVariantMap TestSealing::openRequest(const QStringList& bidders, const QString& prefix) const
{
    // prefix, when not empty, replaces the owner/objId part of the biddings path; index 4 goes
    // with the request.
    return EnvelopeFixture::tender({ { "envelope", kPriceEnvelope }, { "key", m_privateKey },
        { "packageOwners", bidders }, { "prefix", prefix }, { "index", 4 } });
}

void TestSealing::opensThreeBiddersOneAtATime()
{
    EnvelopeFixture f;
    const QStringList bidders { "b1", "b2", "b3" };
    QMap<QString, QByteArray> documents;
    for (const QString& b : bidders) {
        // Sizes 4001, 4002 and 4003, so each bidder gets different bytes.
        documents[b] = randomBytes(4000 + b.back().digitValue());
        placePackage(
            f.ws.filePath("data/biddings/u1/t1/" + b + "/downloads/{" + b + "}-{t1}-{harga}.rhs"), documents[b]);
    }
    QStringList events;
    bool startShowsKey = false;
    // The lambdas use f.core as context, so they are dropped with it.
    connect(f.core, &Core::unpackStarted, f.core, [&](const QVariantMap& m) {
        events << "start " + m.value("owner").toString();
        startShowsKey = startShowsKey || m.contains("privateKey");
    });
    connect(f.core, &Core::unpackFinished, f.core, [&](const QVariantMap& m) {
        // resultDirPath is <bidder>/unpacked/<envelope>
        events << "end " + m.value("resultDirPath").toString().section(QLatin1Char('/'), -3, -3);
    });
    QSignalSpy unpacked(f.core, &Core::unpacked);
    QSignalSpy progress(f.core, &Core::unpackProgress);
    emit f.core->unpack(openRequest(bidders));
    // unpack only queues; nothing is opened before emit returns.
    QCOMPARE(unpacked.size(), 0);
    QVERIFY(waitForSignals(unpacked, 1, 60000));
    QTest::qWait(400);
    QCOMPARE(unpacked.size(), 1);
    // Each bidder starts only after the one before it has ended, in the order given.
    QCOMPARE(events, (QStringList { "start b1", "end b1", "start b2", "end b2", "start b3", "end b3" }));
    const QVariantMap summary = unpacked.first().first().toMap();
    QCOMPARE(summary.value("success").toBool(), true);
    QCOMPARE(summary.value("successMap").toMap(), (QVariantMap { { "b1", true }, { "b2", true }, { "b3", true } }));
    QCOMPARE(summary.value("total").toInt(), 3);
    QVERIFY(progress.size() > 0);
    // The plugin echoes the open request; the page that sent the key does not get it back.
    QVERIFY(!startShowsKey);
    // No progress update may carry the private key.
    for (const QList<QVariant>& update : qAsConst(progress))
        QVERIFY(!update.first().toMap().contains("privateKey"));
    QCOMPARE(summary.value("data").toList().size(), 3);
    QVERIFY(!summary.value("data").toList().first().toMap().contains("privateKey"));
    for (const QString& b : bidders)
        QVERIFY(holdsFileWith(f.ws.filePath("data/biddings/u1/t1/" + b + "/unpacked/harga"), documents[b]));
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) // rules from outside win over ours
        QVERIFY(!g_logLines.isEmpty());
    // The private key text must not appear in the log either.
    QVERIFY(!logShows(m_privateKey));
}

void TestSealing::damagedPackageFailsForItsBidderOnly()
{
    EnvelopeFixture f;
    const QStringList bidders { "b1", "b2", "b3" };
    QMap<QString, QByteArray> documents;
    for (const QString& b : bidders) {
        documents[b] = randomBytes(6000 + b.back().digitValue());
        placePackage(
            f.ws.filePath("data/biddings/archive/" + b + "/downloads/{" + b + "}-{t1}-{harga}.rhs"), documents[b]);
    }
    QFile damaged(f.ws.filePath("data/biddings/archive/b2/downloads/{b2}-{t1}-{harga}.rhs"));
    QVERIFY(damaged.open(QIODevice::ReadWrite));
    // peek leaves the position unchanged, so the write replaces the middle byte with one bit
    // (0x40) flipped.
    damaged.seek(damaged.size() / 2);
    const char flipped = static_cast<char>(damaged.peek(1).at(0) ^ 0x40);
    damaged.write(&flipped, 1);
    damaged.close();

    QSignalSpy finished(f.core, &Core::unpackFinished);
    QSignalSpy unpacked(f.core, &Core::unpacked);
    emit f.core->unpack(openRequest(bidders, "archive"));
    QVERIFY(waitForSignals(unpacked, 1, 60000));
    const QVariantMap summary = unpacked.first().first().toMap();
    // The summary stays successful; only b2 is marked false in successMap.
    QCOMPARE(summary.value("success").toBool(), true);
    QCOMPARE(summary.value("successMap").toMap(), (QVariantMap { { "b1", true }, { "b2", false }, { "b3", true } }));
    QCOMPARE(finished.size(), 3);
    // Answers come in bidder order, so the second one belongs to b2.
    const QVariantMap second = finished.at(1).first().toMap();
    QCOMPARE(second.value("success").toBool(), false);
    QVERIFY(!second.value("errorMessage").toString().isEmpty());
    QVERIFY(holdsFileWith(f.ws.filePath("data/biddings/archive/b3/unpacked/harga"), documents["b3"]));
    // b2's document must not have been extracted at all.
    QVERIFY(!holdsFileWith(f.ws.filePath("data/biddings/archive/b2/unpacked/harga"), documents["b2"]));
}

void TestSealing::checkUnpackedFindsAPackageOpenedIntoTheWorkspace()
{
    EnvelopeFixture f;
    const QString envelope = QStringLiteral("administrasi-dan-teknis");
    const QString folder = f.ws.filePath("data/biddings/u1/t1/b1/unpacked/" + envelope);
    placePackage(f.ws.filePath("data/biddings/u1/t1/b1/downloads/{b1}-{t1}-{" + envelope + "}.rhs"), randomBytes(3000));
    // Before any opening the check answers only exists false.
    QCOMPARE(f.core->checkUnpacked("u1", "t1", "b1"), (QVariantMap { { "exists", false } }));

    QSignalSpy unpacked(f.core, &Core::unpacked);
    emit f.core->unpack(EnvelopeFixture::tender(
        { { "envelope", envelope }, { "key", m_privateKey }, { "packageOwners", QStringList { "b1" } } }));
    QVERIFY(waitForSignals(unpacked, 1, 60000));
    QCOMPARE(unpacked.first().first().toMap().value("successMap").toMap(), (QVariantMap { { "b1", true } }));

    const QVariantMap found = f.core->checkUnpacked("u1", "t1", "b1");
    QCOMPARE(found.value("exists").toBool(), true);
    QCOMPARE(QDir::cleanPath(found.value("resultDirPath").toString()), QDir::cleanPath(folder));
    QCOMPARE(f.core->checkUnpacked("u1", "t1", "b2"), (QVariantMap { { "exists", false } }));
    // Ids holding ".." or "/" answer not found even though joining them could lead to b1's folder.
    QCOMPARE(f.core->checkUnpacked("u1", "..", "t1/b1"), (QVariantMap { { "exists", false } }));
}

void TestSealing::refusals_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QVariantMap>("ctx");
    QTest::addColumn<QString>("message");

    // Builds a valid seal request and lets each row override single fields.
    const auto seal = [](const QVariantMap& extra) {
        QVariantMap ctx { { "owner", "u1" }, { "objId", "t1" }, { "key", "public key text" },
            { "envelopes", QStringList { "harga" } } };
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            ctx[it.key()] = it.value();
        return ctx;
    };
    // The same for an open request, with one bidder, b1.
    const auto open = [](const QVariantMap& extra) {
        QVariantMap ctx { { "owner", "u1" }, { "objId", "t1" }, { "key", "private key text" }, { "envelope", "harga" },
            { "packageOwners", QStringList { "b1" } } };
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            ctx[it.key()] = it.value();
        return ctx;
    };
    const QByteArray pack("pack"), packed("packed"), check("packCheck"), checked("packChecked");
    const QByteArray unpack("unpack"), unpacked("unpacked");
    const QString s("u1:t1");

    QTest::newRow("pack: no envelopes") << pack << packed << s << seal({ { "envelopes", QStringList() } })
                                        << "no envelopes";
    QTest::newRow("pack: no session") << pack << packed << "" << seal({}) << "session is not loaded";
    QTest::newRow("pack: another tender") << pack << packed << s << seal({ { "objId", "t2" } }) << "Wrong session key";
    // An empty owner is not replaced by "default" for pack, even with a default:t1 session open.
    QTest::newRow("pack: no owner") << pack << packed << "default:t1" << seal({ { "owner", "" } })
                                    << "owner and objId are required";
    QTest::newRow("pack: owner not a name")
        << pack << packed << "..:t1" << seal({ { "owner", ".." } }) << "Identifier is not valid";
    QTest::newRow("pack: no public key") << pack << packed << s << seal({ { "key", "" } }) << "Public key is empty";
    QTest::newRow("pack: never saved") << pack << packed << s << seal({ { "envelopes", QStringList { "kosong" } } })
                                       << "Data is empty";
    // tanpanama, jalurkosong and hilang are records written in refusals() with a nameless
    // category, an empty path and a missing file.
    QTest::newRow("pack: category without name")
        << pack << packed << s << seal({ { "envelopes", QStringList { "tanpanama" } } }) << "Key is empty";
    QTest::newRow("pack: empty path") << pack << packed << s << seal({ { "envelopes", QStringList { "jalurkosong" } } })
                                      << "Path is empty";
    QTest::newRow("pack: missing document")
        << pack << packed << s << seal({ { "envelopes", QStringList { "hilang" } } }) << "File does not exist";
    QTest::newRow("pack: envelope not a name")
        << pack << packed << s << seal({ { "envelopes", QStringList { "../harga" } } }) << "Identifier is not valid";
    QTest::newRow("category: type not a name")
        << QByteArray("packCategory") << packed << s
        << EnvelopeFixture::tender({ { "type", ".." }, { "categoryData", QVariantMap { { "name", "A" } } } })
        << "Identifier is not valid";
    QTest::newRow("check: no objId") << check << checked << s << QVariantMap { { "owner", "u1" }, { "name", "harga" } }
                                     << "owner and objId are required";
    QTest::newRow("check: no name") << check << checked << s << EnvelopeFixture::tender() << "envelope name is empty";
    QTest::newRow("check: empty name in list")
        << check << checked << s << EnvelopeFixture::tender({ { "envelopes", QStringList { "harga", "" } } })
        << "envelope name is empty";
    QTest::newRow("check: name not a name")
        << check << checked << s << EnvelopeFixture::tender({ { "name", "../../x" } }) << "Identifier is not valid";
    QTest::newRow("unpack: no bidders") << unpack << unpacked << s << open({ { "packageOwners", QStringList() } })
                                        << "no packageOwners";
    QTest::newRow("unpack: no session") << unpack << unpacked << "" << open({}) << "session is not loaded";
    QTest::newRow("unpack: another tender")
        << unpack << unpacked << s << open({ { "owner", "u2" } }) << "Wrong session key";
    // An empty key is refused as "Wrong private key".
    QTest::newRow("unpack: no private key")
        << unpack << unpacked << s << open({ { "key", "" } }) << "Wrong private key";
    QTest::newRow("unpack: no envelope") << unpack << unpacked << s << open({ { "envelope", "" } })
                                         << "Identifier is required";
    QTest::newRow("unpack: prefix climbs out")
        << unpack << unpacked << s << open({ { "prefix", "a/../.." } }) << "Identifier is not valid";
    QTest::newRow("unpack: bidder not a name")
        << unpack << unpacked << s << open({ { "packageOwners", QStringList { "b0", "../b1" } } })
        << "Identifier is not valid";
    // b0's file exists and b2 has none, so the refusal names the missing file.
    QTest::newRow("unpack: package missing")
        << unpack << unpacked << s << open({ { "packageOwners", QStringList { "b0", "b2" } } }) << "File doesn't exist";
    // With the default bidder b1, the file under the package name is not a package.
    QTest::newRow("unpack: not a package") << unpack << unpacked << s << open({}) << "File isn't rhs";
}

void TestSealing::refusals()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QString, session);
    QFETCH(QVariantMap, ctx);
    QFETCH(QString, message);
    EnvelopeFixture f(false);
    if (!session.isEmpty())
        f.openSession(session);
    // The broken records are written only when a session was opened.
    if (f.session) {
        f.session->set("u1:t1:tanpanama", compact({ { "files", QVariantList { category("", kPriceEnvelope, {}) } } }));
        f.session->set(
            "u1:t1:jalurkosong", compact({ { "files", QVariantList { category("A", kPriceEnvelope, { "" }) } } }));
        f.session->set("u1:t1:hilang",
            compact({ { "files", QVariantList { category("A", kPriceEnvelope, { "/no/such/file.pdf" }) } } }));
    }
    // b0 and b1 get files in the downloads folder whatever the row; b1's content is refused as not
    // a package.
    f.ws.writeFile("data/biddings/u1/t1/b0/downloads/{b0}-{t1}-{harga}.rhs", QByteArray("\x02\x03QLT", 5) + "body");
    f.ws.writeFile("data/biddings/u1/t1/b1/downloads/{b1}-{t1}-{harga}.rhs", "PK\x03\x04 not a package");

    // No refused request may start an opening.
    QSignalSpy progress(f.core, SIGNAL(unpackStarted(QVariantMap)));
    const QVariantMap got = f.ask(request.constData(), answer.constData(), ctx);
    QCOMPARE(got.value("success").toBool(), false);
    QCOMPARE(got.value("errorMessage").toString(), message);

    // Nothing of a refused request is left to run.
    QSignalSpy finished(f.core, &Core::packFinished);
    // Running the queue after a refusal must finish nothing and leave no form data file.
    f.core->packStart();
    QTest::qWait(350);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(progress.size(), 0);
    QCOMPARE(formDataFiles(), 0);
}

void TestSealing::exactlyOneFinishingItemIsTheLast()
{
    // Packages finish on worker threads; whatever the interleaving, one of them sees the
    // task complete, and it sees every other outcome.
    EnvelopeFixture f(false);
    // 8 threads times 16 items, 128 items per round, repeated for 20 rounds to vary the
    // interleaving.
    constexpr int threads = 8, perThread = 16;
    for (int round = 0; round < 20; ++round) {
        const QString uuid = QStringLiteral("task-%1").arg(round);
        QStringList keys;
        for (int i = 0; i < threads * perThread; ++i)
            keys << QString::number(i);
        // Registers the task with its item count and keys before any worker starts.
        f.core->tasks()->registerTask(uuid, keys.size(), keys);
        std::atomic<int> lasts { 0 };
        QVariantMap lastEntry;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i) {
                    QVariantMap entry;
                    // finishItem returns true only for the call that completes the task, and fills
                    // entry for that call.
                    if (f.core->tasks()->finishItem(uuid, QString::number(t * perThread + i), true, &entry)) {
                        ++lasts;
                        // Written by a single thread; reading it after join below needs no
                        // locking.
                        lastEntry = entry;
                    }
                }
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        QCOMPARE(lasts.load(), 1);
        const QVariantMap statuses = lastEntry.value("status").toMap();
        // The last entry has a status for each of the 128 keys, all true.
        QCOMPARE(statuses.size(), keys.size());
        for (const QVariant& status : statuses)
            QVERIFY(status.toBool());
    }
}

QTEST_MAIN(TestSealing)
#include "tst_sealing.moc"
