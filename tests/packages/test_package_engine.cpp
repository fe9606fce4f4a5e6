/*
 * Tests the package engine directly through the seal and open helpers: round trips over key sizes
 * and category shapes, progress reports, error codes with their messages and log lines, keys kept
 * out of logs, every cut or flipped byte of a package refused, and hand-built packages whose
 * categories are bad, hostile or too large once expanded. initTestCase makes three key pairs
 * shared by all tests; sealSmall gives several tests the same small two-category package.
 * PackLogCapture keeps the "quelto.pack" log lines while alive, and the expansion test changes
 * ExpansionGuard's global limit and space probe and puts them back in a local destructor.
 */
#include "../pack_core/FaultyFile.h"
#include "PackageTestSupport.h"
#include "PaketRHSReader.h"
#include "PaketRHSWriter.h"
#include "TestWorkspace.h"
#include "pipeline/EnkripsiDuvez.h"
#include "pipeline/ExpansionGuard.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

#include <unistd.h>

namespace {

// Seeded with the size, so a given size yields the same bytes in every run; random bytes serve as
// content that does not compress.
QByteArray randomBytes(int size)
{
    QByteArray b(size, '\0');
    QRandomGenerator gen(size);
    for (char& c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

// Keeps the lines of the quelto.pack log while it lives.
class PackLogCapture {
public:
    // Clears the shared lines so each capture starts empty, and keeps the handler it replaces.
    PackLogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&PackLogCapture::handle);
    }
    // Puts the previous handler back; while a capture lives, messages of other categories are
    // neither kept nor passed on.
    ~PackLogCapture() { qInstallMessageHandler(m_previous); }
    PackLogCapture(const PackLogCapture&) = delete;
    PackLogCapture& operator=(const PackLogCapture&) = delete;

    static QStringList lines() { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        // The category pointer can be null; only the exact name "quelto.pack" is kept, so a
        // sub-category such as "quelto.pack.x" is not.
        if (context.category && QLatin1String(context.category) == QLatin1String("quelto.pack"))
            s_lines << text;
    }

    // Static because the installed handler is a plain function with no object; a second capture
    // would clear the first one's lines.
    static QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

QStringList PackLogCapture::s_lines;

} // namespace

class TestPackageEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void progressOnlyGoesForward();
    void failedSealKeepsPreviousPackage();
    void failureNamesItsCause_data();
    void failureNamesItsCause();
    void metadataLogHoldsNoKeys();
    void everyCutAndFlipIsRefused();
    void categoryThatFailsIsReportedAfterTheOthers();
    void concurrentEnginesWithSameCategoryName();
    void hostileCategoryNamesStayInsideOutput();
    void expansionThatWouldFillTheDiskStops_data();
    void expansionThatWouldFillTheDiskStops();

private:
    QString makeDocuments(const TestWorkspace& ws);
    QString sealSmall(const TestWorkspace& ws);

    KeyWrap::KeyPair m_key2048;
    KeyWrap::KeyPair m_key4096;
    // A second 2048-bit pair, used as the wrong private key.
    KeyWrap::KeyPair m_other;
};

void TestPackageEngine::initTestCase()
{
    m_key2048 = KeyWrap::generatePair(2048);
    m_key4096 = KeyWrap::generatePair(4096);
    m_other = KeyWrap::generatePair(2048);
    QVERIFY(!m_key2048.privateText.isEmpty() && !m_key4096.privateText.isEmpty() && !m_other.privateText.isEmpty());
}

// docs/ with a nested folder, an empty file and an incompressible file; price.txt alone.
QString TestPackageEngine::makeDocuments(const TestWorkspace& ws)
{
    // 16 bytes times 50 is 800 bytes of text; the 70000 random bytes sit two folders deep.
    ws.writeFile(QStringLiteral("docs/surat.txt"), QByteArray("Surat penawaran\n").repeated(50));
    ws.writeFile(QStringLiteral("docs/kosong.txt"), QByteArray());
    ws.writeFile(QStringLiteral("docs/lampiran/dalam/acak.bin"), randomBytes(70000));
    ws.writeFile(QStringLiteral("price.txt"), "Rp 1.000.000");
    return ws.filePath(QStringLiteral("docs"));
}

void TestPackageEngine::roundTrip_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("shape");
    QTest::newRow("one category, 2048") << 2048 << QStringLiteral("one");
    QTest::newRow("many categories, 2048") << 2048 << QStringLiteral("many");
    QTest::newRow("many categories, 4096") << 4096 << QStringLiteral("many");
    QTest::newRow("only empty files") << 2048 << QStringLiteral("empty");
}

void TestPackageEngine::roundTrip()
{
    QFETCH(int, bits);
    QFETCH(QString, shape);
    const auto& pair = bits == 4096 ? m_key4096 : m_key2048;
    TestWorkspace ws;
    const QString docs = makeDocuments(ws);
    const QString price = ws.filePath(QStringLiteral("price.txt"));
    QList<Category> categories;
    QStringList expected;
    if (shape == QLatin1String("one")) {
        // A folder given with a trailing separator, a file through "..": both by their names.
        categories = { { QStringLiteral("Administrasi"),
            { docs + QLatin1Char('/'), ws.filePath(QStringLiteral("docs/../price.txt")) } } };
        expected = QStringList { QStringLiteral("Administrasi") };
    } else if (shape == QLatin1String("many")) {
        // Names with a colon, a trailing dot, guillemets and a slash; e.g. "Teknis «tahap» 2/3"
        // becomes "Teknis  tahap  2 3", each of «, » and / turned into a space.
        categories = { { QStringLiteral("Administrasi"), { docs } }, { QStringLiteral("Harga: penawaran."), { price } },
            { QStringLiteral("Teknis «tahap» 2/3"), { ws.filePath(QStringLiteral("docs/surat.txt")) } } };
        expected = QStringList { QStringLiteral("Administrasi"), QStringLiteral("Harga  penawaran"),
            QStringLiteral("Teknis  tahap  2 3") };
    } else {
        categories = { { QStringLiteral("Kosong"), { ws.filePath(QStringLiteral("docs/kosong.txt")) } } };
        expected = QStringList { QStringLiteral("Kosong") };
    }
    const QString package = ws.filePath(QStringLiteral("out/paket.rhs"));
    // Made beforehand so the later count of entries in out sees exactly what sealing left there.
    QDir().mkpath(ws.filePath(QStringLiteral("out")));
    const EngineRun sealed = seal(pair.publicText, package, categories);
    QVERIFY2(sealed.ok, qPrintable(sealed.result.value(QStringLiteral("errorMessage")).toString()));
    QVERIFY(!sealed.result.contains(QStringLiteral("lastErrorCode")));
    QVERIFY(!sealed.result.contains(QStringLiteral("errorMessage")));
    // Only the package is left beside it: no split files, no check folder.
    QCOMPARE(treeOf(ws.filePath(QStringLiteral("out"))).size(), 1);

    PaketRHSReader reader;
    QString tag;
    QByteArray wrapped;
    QCOMPARE(reader.readHeader(package, tag, wrapped), 0);
    QCOMPARE(reader.fileCategoryIds(), expected);
    // The wrapped key is Base64 of one RSA block: 2048 bits give 256 bytes, 4096 give 512.
    QCOMPARE(QByteArray::fromBase64(wrapped).size(), bits / 8);

    const QString restored = ws.filePath(QStringLiteral("restored"));
    const EngineRun opened = open(pair.privateText, package, restored);
    QVERIFY2(opened.ok, qPrintable(opened.result.value(QStringLiteral("errorMessage")).toString()));
    if (shape == QLatin1String("one")) {
        QVERIFY(sameTree(docs, restored + QStringLiteral("/Administrasi/docs")));
        QCOMPARE(ws.readFile(QStringLiteral("restored/Administrasi/price.txt")), QByteArray("Rp 1.000.000"));
    } else if (shape == QLatin1String("many")) {
        QVERIFY(sameTree(docs, restored + QStringLiteral("/Administrasi/docs")));
        QCOMPARE(ws.readFile(QStringLiteral("restored/Harga  penawaran/price.txt")), QByteArray("Rp 1.000.000"));
        QVERIFY(QFile::exists(restored + QStringLiteral("/Teknis  tahap  2 3/surat.txt")));
    } else {
        // The filter keeps entries containing "Kosong": the folder and its zero-byte file.
        QCOMPARE(treeOf(restored).filter(QStringLiteral("Kosong")),
            (QStringList { QStringLiteral("Kosong/"), QStringLiteral("Kosong/kosong.txt:0") }));
    }
    // No hidden leftovers and no zero-byte ".enc" file anywhere in what was restored.
    for (const QString& entry : treeOf(restored))
        QVERIFY2(!entry.startsWith(QLatin1Char('.')) && !entry.endsWith(QLatin1String(".enc:0")), qPrintable(entry));
}

void TestPackageEngine::progressOnlyGoesForward()
{
    TestWorkspace ws;
    // 3 MiB of random data so both runs last long enough to report several times.
    ws.writeFile(QStringLiteral("big.bin"), randomBytes(3 * 1024 * 1024));
    const QString package = ws.filePath(QStringLiteral("p.rhs"));
    // The context's filename is echoed in the updates, which the last check reads from the first
    // one.
    const QVariantMap ctx { { QStringLiteral("filename"), QStringLiteral("p.rhs") } };
    QElapsedTimer timer;
    timer.start();
    const EngineRun sealed = seal(
        m_key2048.publicText, package, { { QStringLiteral("A"), { ws.filePath(QStringLiteral("big.bin")) } } }, ctx);
    const qint64 sealMs = timer.restart();
    QVERIFY(sealed.ok);
    const EngineRun opened = open(m_key2048.privateText, package, ws.filePath(QStringLiteral("o")));
    const qint64 openMs = timer.elapsed();
    QVERIFY(opened.ok);
    const QStringList phases { QStringLiteral("merge"), QStringLiteral("compress"), QStringLiteral("encrypt"),
        QStringLiteral("write"), QStringLiteral("check"), QStringLiteral("decrypt"), QStringLiteral("expand"),
        QStringLiteral("extract") };
    for (const auto& run : { std::make_pair(sealed, sealMs), std::make_pair(opened, openMs) }) {
        const QList<QVariantMap>& updates = run.first.updates;
        QVERIFY(!updates.isEmpty());
        // At most one report per percent and ten a second.
        QVERIFY(updates.size() <= 101);
        // Ten a second: e.g. a 450 ms run allows 450 / 100 + 1 = 5 updates.
        QVERIFY2(updates.size() <= run.second / 100 + 1, qPrintable(QString::number(updates.size())));
        int last = -1;
        for (const QVariantMap& u : updates) {
            const int p = u.value(QStringLiteral("progress")).toInt();
            // Strictly increasing, so no percent is reported twice and none goes above 100.
            QVERIFY(p > last && p <= 100);
            QVERIFY2(phases.contains(u.value(QStringLiteral("phase")).toString()),
                qPrintable(u.value(QStringLiteral("phase")).toString()));
            last = p;
        }
    }
    QCOMPARE(sealed.updates.first().value(QStringLiteral("filename")).toString(), QStringLiteral("p.rhs"));
}

void TestPackageEngine::failedSealKeepsPreviousPackage()
{
    TestWorkspace ws;
    const QString package = ws.writeFile(QStringLiteral("p.rhs"), "previous package");
    // The key text is well formed but its modulus has no room for the wrapped key.
    const QString tiny = KeyText::writePublic({ QByteArray(32, '\xC5'), QByteArray("\x01\x00\x01", 3), {}, {}, {} });
    // The package is also the only document sealed, so a failed seal that wrote over it would show
    // in the check of its content.
    const EngineRun sealed = seal(tiny, package, { { QStringLiteral("A"), { package } } });
    QVERIFY(!sealed.ok);
    QCOMPARE(sealed.result.value(QStringLiteral("lastErrorCode")).toInt(), 2);
    QCOMPARE(sealed.result.value(QStringLiteral("errorMessage")).toString(),
        QStringLiteral("Terjadi kegagalan pada penyandian kunci yang digunakan."));
    QCOMPARE(ws.readFile(QStringLiteral("p.rhs")), QByteArray("previous package"));
    // "previous package" is 16 bytes, and no temporary file is left anywhere in the workspace.
    QCOMPARE(treeOf(ws.path()), QStringList { QStringLiteral("p.rhs:16") });
}

// Each failure the bidder can act on is named after the fixed text, and the log line names
// the cause too. A failed opening never leaves the opened-package log behind.
void TestPackageEngine::failureNamesItsCause_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("fixedText");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<QString>("logCause");
    // Package faults come with code 6 and the first fixed text; storage faults come with code 11
    // and the second.
    const QString rhs = QStringLiteral("Terjadi kegagalan pada pemrosesan file RHS.");
    const QString system = QStringLiteral("Terjadi kegagalan pada sistem yang belum teridentifikasi.");
    QTest::newRow("damaged package") << "damaged" << 6 << rhs << "File paket rusak"
                                     << "damaged package";
    QTest::newRow("wrong private key") << "wrongKey" << 6 << rhs << "Kunci privat tidak cocok"
                                       << "wrong private key";
    QTest::newRow("disk full") << "diskFull" << 11 << system << "Ruang penyimpanan penuh"
                               << "disk full";
    QTest::newRow("folder not writable") << "locked" << 11 << system << "Folder tujuan tidak dapat ditulisi"
                                         << "folder not writable";
}

void TestPackageEngine::failureNamesItsCause()
{
    QFETCH(QString, situation);
    QFETCH(int, code);
    QFETCH(QString, fixedText);
    QFETCH(QString, advice);
    QFETCH(QString, logCause);
    TestWorkspace ws;
    const QString opened = ws.filePath(QStringLiteral("o"));
    EngineRun run;
    PackLogCapture log;
    if (situation == QLatin1String("damaged") || situation == QLatin1String("wrongKey")) {
        const QString package = sealSmall(ws);
        if (situation == QLatin1String("damaged")) {
            QByteArray bytes = ws.readFile(QStringLiteral("small.rhs"));
            // Flips bit 0x40 of the middle byte, e.g. byte 500 of a 1000-byte package.
            bytes[bytes.size() / 2] = static_cast<char>(bytes.at(bytes.size() / 2) ^ 0x40);
            ws.writeFile(QStringLiteral("small.rhs"), bytes);
        }
        run = open(
            situation == QLatin1String("damaged") ? m_key2048.privateText : m_other.privateText, package, opened);
        QVERIFY(treeOf(opened).isEmpty());
    } else {
        // 400000 random bytes cannot compress to fit under the 64 KiB limit set below.
        const QString document = ws.writeFile(QStringLiteral("in/big.bin"), randomBytes(400000));
        QString folder = ws.makeDir(QStringLiteral("locked"));
        if (situation == QLatin1String("diskFull")) {
            // Held only for the scope of this branch, so the checks after it run without it.
            FileSizeLimit limit(64 * 1024);
            run = seal(
                m_key2048.publicText, folder + QStringLiteral("/p.rhs"), { { QStringLiteral("A"), { document } } });
        } else {
            // The superuser writes anywhere a mode allows nothing; the kernel's own folders
            // still refuse it.
            if (geteuid() == 0)
                folder = QStringLiteral("/sys");
            else
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            run = seal(
                m_key2048.publicText, folder + QStringLiteral("/p.rhs"), { { QStringLiteral("A"), { document } } });
            // Restores write permission on the workspace folder, not on /sys, so the workspace can
            // be removed afterwards.
            QFile::setPermissions(ws.filePath(QStringLiteral("locked")),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // No partial package is left at the destination in either storage case.
        QVERIFY(!QFile::exists(folder + QStringLiteral("/p.rhs")));
    }
    QVERIFY(!run.ok);
    QCOMPARE(run.result.value(QStringLiteral("lastErrorCode")).toInt(), code);
    const QString message = run.result.value(QStringLiteral("errorMessage")).toString();
    // The message is the fixed text, a space, then text containing the advice.
    QVERIFY2(message.startsWith(fixedText + QLatin1Char(' ')) && message.contains(advice), qPrintable(message));
    const QStringList lines = log.lines().filter(logCause);
    // Exactly one captured line names the cause, and that line reports the same code.
    QVERIFY2(lines.size() == 1 && lines.first().contains(QStringLiteral("failed, code %1").arg(code)),
        qPrintable(log.lines().join(QLatin1Char('\n'))));
}

// The request's log tells what was done, never with what: no key text, no package key.
void TestPackageEngine::metadataLogHoldsNoKeys()
{
    TestWorkspace ws;
    const QString package = sealSmall(ws);
    const QString opened = ws.filePath(QStringLiteral("o"));
    QVERIFY(open(m_key2048.privateText, package, opened).ok);
    // Opening writes its log into the output folder under this name.
    const QByteArray openLog = ws.readFile(QStringLiteral("o/metaDataTersandi.vqzlog"));
    QVERIFY(openLog.contains("Kunci tersandi:\n"));

    QBuffer sealLog;
    sealLog.open(QIODevice::WriteOnly);
    DuvezAPI engine(DuvezAPI::Sealing);
    QCOMPARE(engine.setKey(m_key2048.publicText), 0);
    engine.addCategory(QStringLiteral("A"), QStringLiteral("A"), { ws.filePath(QStringLiteral("in/a.txt")) });
    engine.setOutputFile(ws.filePath(QStringLiteral("second.rhs")));
    // Sends the seal log to an in-memory buffer so its text can be searched.
    engine.setLogDevice(&sealLog);
    QVERIFY(runEngine(engine).ok);
    QVERIFY(sealLog.data().contains("Waktu mulai menyandi:\n"));

    PaketRHSReader reader;
    QString tag;
    QByteArray wrapped;
    QCOMPARE(reader.readHeader(ws.filePath(QStringLiteral("second.rhs")), tag, wrapped), 0);
    // Unwraps the package key from the second package's header with the private key; it must be 16
    // bytes.
    const QByteArray key
        = KeyWrap::unwrap(KeyText::readPrivate(m_key2048.privateText).components, QString::fromLatin1(wrapped)).key;
    QCOMPARE(key.size(), 16);
    for (const QByteArray& log : { openLog, sealLog.data() }) {
        // The first 64 characters of both key texts, and the package key raw, in hex and in
        // Base64, must be absent from each log.
        for (const QByteArray& secret : { m_key2048.privateText.toLatin1().left(64),
                 m_key2048.publicText.toLatin1().left(64), key, key.toHex(), key.toBase64() })
            QVERIFY(!log.contains(secret));
    }
}

// Category A holds one file and B the whole "in" folder, which contains that same file; an empty
// path tells callers sealing failed.
QString TestPackageEngine::sealSmall(const TestWorkspace& ws)
{
    ws.writeFile(QStringLiteral("in/a.txt"), "isi dokumen");
    const QString package = ws.filePath(QStringLiteral("small.rhs"));
    const EngineRun sealed = seal(m_key2048.publicText, package,
        { { QStringLiteral("A"), { ws.filePath(QStringLiteral("in/a.txt")) } },
            { QStringLiteral("B"), { ws.filePath(QStringLiteral("in")) } } });
    return sealed.ok ? package : QString();
}

void TestPackageEngine::everyCutAndFlipIsRefused()
{
    TestWorkspace ws;
    const QString package = sealSmall(ws);
    QVERIFY(!package.isEmpty());
    QFile f(package);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    const QString damaged = ws.filePath(QStringLiteral("d/damaged.rhs"));
    const QString out = ws.filePath(QStringLiteral("d/out"));
    // A refusal counts only with code 6, a message, nothing inside out and exactly two entries in
    // d; anything else is logged with the tree.
    const auto refused = [&](const QByteArray& bytes, const QString& label) {
        ws.writeFile(QStringLiteral("d/damaged.rhs"), bytes);
        const EngineRun run = open(m_key2048.privateText, damaged, out);
        const bool nothingLeft = treeOf(out).isEmpty() && treeOf(ws.filePath(QStringLiteral("d"))).size() == 2;
        if (run.ok || run.result.value(QStringLiteral("lastErrorCode")).toInt() != 6
            || run.result.value(QStringLiteral("errorMessage")).toString().isEmpty() || !nothingLeft) {
            qWarning() << label << run.result << treeOf(ws.filePath(QStringLiteral("d")));
            return false;
        }
        return true;
    };
    // Each refusal writes a warning; a thousand of them say nothing more than the result.
    QLoggingCategory::setFilterRules(QStringLiteral("quelto.pack.warning=false"));
    // Every prefix from zero bytes up to one byte short of the whole package.
    for (int len = 0; len < good.size(); ++len)
        QVERIFY(refused(good.left(len), QStringLiteral("cut at %1").arg(len)));
    // Each byte in turn with its lowest bit flipped, one open per byte.
    for (int i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        bad[i] = static_cast<char>(bad.at(i) ^ 0x01);
        QVERIFY(refused(bad, QStringLiteral("flip at %1").arg(i)));
    }
    // An empty rule set brings the default filtering back.
    QLoggingCategory::setFilterRules(QString());
}

void TestPackageEngine::categoryThatFailsIsReportedAfterTheOthers()
{
    // A package whose second category is not what the key sealed: its digests are right,
    // so only decrypting it shows the damage.
    TestWorkspace ws;
    // A random 16-byte key; the pipeline seals doc.txt into Baik.enc with it.
    const QByteArray key = randomBytes(16);
    ws.writeFile(QStringLiteral("doc.txt"), "dokumen yang baik");
    EnkripsiDuvez pipeline;
    QVERIFY(
        pipeline.tutupFile({ ws.filePath(QStringLiteral("doc.txt")) }, ws.filePath(QStringLiteral("Baik.enc")), key));
    // 64 random bytes that were never sealed with the key, standing in for the second category.
    ws.writeFile(QStringLiteral("Rusak.enc"), randomBytes(64));
    // Categories are named by .enc file names relative to the workspace.
    PaketRHSWriter writer(ws.path());
    QVERIFY(writer.addFileCategory(QStringLiteral("Baik"), QStringLiteral("Baik.enc"), ws.path()));
    QVERIFY(writer.addFileCategory(QStringLiteral("Rusak"), QStringLiteral("Rusak.enc"), ws.path()));
    const auto wrapped = KeyWrap::wrap(KeyText::readPublic(m_key2048.publicText).components, key);
    writer.addSymmetricKey(wrapped.wrapped);
    QCOMPARE(writer.setSender(QString(), QString(), QByteArray(512, '\0')), 0);
    const QString package = ws.filePath(QStringLiteral("p.rhs"));
    QCOMPARE(writer.writePackage(package, false).code(), 0);

    const EngineRun opened = open(m_key2048.privateText, package, ws.filePath(QStringLiteral("o")));
    QVERIFY(!opened.ok);
    // Code 11 even though the first category was restored whole, and the failed one leaves no
    // hidden files behind.
    QCOMPARE(opened.result.value(QStringLiteral("lastErrorCode")).toInt(), 11);
    QCOMPARE(ws.readFile(QStringLiteral("o/Baik/doc.txt")), QByteArray("dokumen yang baik"));
    for (const QString& entry : treeOf(ws.filePath(QStringLiteral("o"))))
        QVERIFY2(!entry.startsWith(QLatin1Char('.')), qPrintable(entry));
}

void TestPackageEngine::concurrentEnginesWithSameCategoryName()
{
    TestWorkspace ws;
    ws.writeFile(QStringLiteral("one/x.txt"), randomBytes(200000));
    ws.writeFile(QStringLiteral("two/x.txt"), randomBytes(300000));
    // Atomic because both pool threads may increment it.
    std::atomic<int> good { 0 };
    for (const QString& name : { QStringLiteral("one"), QStringLiteral("two") }) {
        // name is captured by value since the loop variable ends each turn; the references stay
        // valid because waitForDone runs before this function returns.
        QThreadPool::globalInstance()->start([&, name] {
            const QString package = ws.filePath(name + QStringLiteral(".rhs"));
            const EngineRun sealed = seal(m_key2048.publicText, package,
                { { QStringLiteral("Harga"), { ws.filePath(name + QStringLiteral("/x.txt")) } } });
            const EngineRun opened = open(m_key2048.privateText, package, ws.filePath(name + QStringLiteral("-out")));
            if (sealed.ok && opened.ok)
                ++good;
        });
    }
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCOMPARE(good.load(), 2);
    QCOMPARE(ws.readFile(QStringLiteral("one-out/Harga/x.txt")), ws.readFile(QStringLiteral("one/x.txt")));
    QCOMPARE(ws.readFile(QStringLiteral("two-out/Harga/x.txt")), ws.readFile(QStringLiteral("two/x.txt")));
}

void TestPackageEngine::hostileCategoryNamesStayInsideOutput()
{
    // Identifiers read from a package become folder names: "..", separators and repeats
    // must not lead anywhere but into the output folder.
    TestWorkspace ws;
    const QByteArray key = randomBytes(16);
    ws.writeFile(QStringLiteral("doc.txt"), "isi");
    PaketRHSWriter writer(ws.path());
    EnkripsiDuvez pipeline;
    // Two identifiers that try to climb out of the output folder and one that repeats.
    const QStringList ids { QStringLiteral(".."), QStringLiteral("../luar"), QStringLiteral("sama"),
        QStringLiteral("sama") };
    for (int i = 0; i < ids.size(); ++i) {
        const QString enc = QStringLiteral("c%1.enc").arg(i);
        QVERIFY(pipeline.tutupFile({ ws.filePath(QStringLiteral("doc.txt")) }, ws.filePath(enc), key));
        QVERIFY(writer.addFileCategory(ids[i], enc, ws.path()));
    }
    writer.addSymmetricKey(KeyWrap::wrap(KeyText::readPublic(m_key2048.publicText).components, key).wrapped);
    QCOMPARE(writer.setSender(QString(), QString(), QByteArray(512, '\0')), 0);
    const QString package = ws.filePath(QStringLiteral("box/p.rhs"));
    QDir().mkpath(ws.filePath(QStringLiteral("box")));
    QCOMPARE(writer.writePackage(package, false).code(), 0);
    const EngineRun opened = open(m_key2048.privateText, package, ws.filePath(QStringLiteral("box/o")));
    QVERIFY2(opened.ok, qPrintable(opened.result.value(QStringLiteral("errorMessage")).toString()));
    // Beside the categories only the opened package's log.
    QCOMPARE(treeOf(ws.filePath(QStringLiteral("box/o")))
                 .filter(QRegularExpression(QStringLiteral("^(?!metaDataTersandi\\.vqzlog:)"))),
        (QStringList { QStringLiteral("Kategori 1/"), QStringLiteral("Kategori 1/doc.txt:3"), QStringLiteral("luar/"),
            QStringLiteral("luar/doc.txt:3"), QStringLiteral("sama (2)/"), QStringLiteral("sama (2)/doc.txt:3"),
            QStringLiteral("sama/"), QStringLiteral("sama/doc.txt:3") }));
    // 11 entries: p.rhs, o/, the eight listed and the log, so nothing landed beside o.
    QCOMPARE(treeOf(ws.filePath(QStringLiteral("box"))).size(), 11);
}

// A package whose category expands to far more than it weighs: the category stops at the
// limit or at the disk's reserve, its part is removed, the other category and the next
// bidder's package still open.
void TestPackageEngine::expansionThatWouldFillTheDiskStops_data()
{
    QTest::addColumn<bool>("byLimit");
    QTest::addColumn<QString>("text");
    QTest::newRow("category limit") << true << QStringLiteral("melebihi batas ukuran");
    QTest::newRow("disk reserve") << false << QStringLiteral("Ruang penyimpanan penuh");
}

void TestPackageEngine::expansionThatWouldFillTheDiskStops()
{
    QFETCH(bool, byLimit);
    QFETCH(QString, text);
    constexpr qint64 kMB = 1024 * 1024;
    // Its destructor resets the guard's global settings even when a check returns early.
    struct Restore {
        ~Restore()
        {
            ExpansionGuard::setCategoryLimit(ExpansionGuard::kDefaultCategoryLimit);
            ExpansionGuard::setSpaceProbe({});
        }
    } restore;
    TestWorkspace ws;
    // 16 MiB of zeros compresses to under 1 MiB, which the size check on the package confirms.
    ws.writeFile(QStringLiteral("besar/nol.bin"), QByteArray(int(16 * kMB), '\0'));
    ws.writeFile(QStringLiteral("kecil/surat.txt"), "surat penawaran");
    const QString hostile = ws.filePath(QStringLiteral("a.rhs"));
    const QString next = ws.filePath(QStringLiteral("b.rhs"));
    QVERIFY(seal(m_key2048.publicText, hostile,
        { { QStringLiteral("Besar"), { ws.filePath(QStringLiteral("besar/nol.bin")) } },
            { QStringLiteral("Kecil"), { ws.filePath(QStringLiteral("kecil/surat.txt")) } } })
                .ok);
    QVERIFY(QFileInfo(hostile).size() < kMB);
    // This package holds the folder itself, so it opens as Kecil/kecil/surat.txt.
    QVERIFY(
        seal(m_key2048.publicText, next, { { QStringLiteral("Kecil"), { ws.filePath(QStringLiteral("kecil")) } } }).ok);

    if (byLimit) {
        // 4 MiB, far below the 16 MiB the category expands to.
        ExpansionGuard::setCategoryLimit(4 * kMB);
    } else {
        // A disk of 100 GB (reserve 512 MB) with 515 MB free before anything is written.
        ExpansionGuard::setSpaceProbe([](const QString& folder) {
            // Free space shrinks by the bytes already written directly in the folder, hidden files
            // included: after 3 MB written, 512 MB remain, which is the reserve.
            qint64 written = 0;
            for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
                written += f.size();
            return ExpansionGuard::Space { 515 * kMB - written, 100 * 1024 * kMB };
        });
    }
    PackLogCapture log;
    const EngineRun opened = open(m_key2048.privateText, hostile, ws.filePath(QStringLiteral("o")));
    QVERIFY(!opened.ok);
    const QString message = opened.result.value(QStringLiteral("errorMessage")).toString();
    QVERIFY2(message.contains(text), qPrintable(message));
    QVERIFY2(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("stopped expanding")),
        qPrintable(log.lines().join(QLatin1Char('\n'))));
    // Only the small category is left; the stopped one's part was removed.
    QCOMPARE(treeOf(ws.filePath(QStringLiteral("o"))),
        (QStringList { QStringLiteral("Kecil/"), QStringLiteral("Kecil/surat.txt:15") }));

    // The probe or limit is still set here, and the small package opens within it.
    const EngineRun nextOpened = open(m_key2048.privateText, next, ws.filePath(QStringLiteral("o2")));
    QVERIFY2(nextOpened.ok, qPrintable(nextOpened.result.value(QStringLiteral("errorMessage")).toString()));
    QCOMPARE(ws.readFile(QStringLiteral("o2/Kecil/kecil/surat.txt")), QByteArray("surat penawaran"));
}

QTEST_GUILESS_MAIN(TestPackageEngine)
#include "test_package_engine.moc"
