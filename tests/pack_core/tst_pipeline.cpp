// The file sealing pipeline: sealing and opening trees of documents, progress, wrong keys and
// damaged files, failures while writing, cancelling, temporaries, and pipelines running at once.
#include "FaultyFile.h"
#include "TestWorkspace.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "ciphers/PabrikAlgoritma.h"
#include "ciphers/Padding.h"
#include "format/GabungFile.h"
#include "pipeline/EnkripsiDuvez.h"
#include "pipeline/QueltoCompress.h"

#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace {

// Every seal and open below uses this 16-byte key; keyRefused tries 15- and 3-byte keys, and
// wrongKeyAndOddLength a different 16-byte key.
const QByteArray kKunci = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// The same seed always gives the same bytes, so runningTogether can rebuild the expected document
// with seed 4 instead of keeping a copy of it.
QByteArray randomBytes(int n, quint32 seed)
{
    QByteArray b(n, '\0');
    QRandomGenerator g(seed);
    for (int i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

// Maps each path relative to root to its bytes, or to "<dir>" for a folder, hidden entries
// included; comparing two maps therefore checks names, nesting, empty folders and contents
// together.
QMap<QString, QByteArray> treeContent(const QString& root)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        // The comma expression opens the file and then reads it; a file that cannot be opened is
        // recorded with empty contents.
        m.insert(QDir(root).relativeFilePath(p),
            it.fileInfo().isDir() ? QByteArray("<dir>") : (f.open(QIODevice::ReadOnly), f.readAll()));
    }
    return m;
}

} // namespace

// Each slot runs in a fresh workspace made by init, with a tmp folder that every pipeline must
// leave empty when it finishes.
class TestPipeline : public QObject {
    Q_OBJECT
private slots:
    void init();
    void treeRoundTrip();
    void sealedFileLayout();
    void keyRefused();
    void wrongKeyAndOddLength();
    void everyByteAndCut();
    void writeFailure();
    void cancelling();
    void runningTogether();

private:
    // Seals the given paths into name inside the workspace with kKunci and returns the output
    // path, or an empty string if sealing failed.
    QString sealer(const QStringList& file, const QString& name);
    void ensureTempEmpty();

    QScopedPointer<TestWorkspace> m_ws;
    QString m_tmp;
};

// Qt Test calls this before every test slot, so files from one test never reach the next.
void TestPipeline::init()
{
    m_ws.reset(new TestWorkspace);
    m_tmp = m_ws->makeDir(QStringLiteral("tmp"));
}

// Fails the running test if the pipeline left any entry, hidden ones included, in the temporary
// folder, whether it succeeded or failed.
void TestPipeline::ensureTempEmpty()
{
    QCOMPARE(QDir(m_tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QString TestPipeline::sealer(const QStringList& file, const QString& name)
{
    EnkripsiDuvez e;
    e.setTempFolder(m_tmp);
    const QString out = m_ws->filePath(name);
    return e.tutupFile(file, out, kKunci) ? out : QString();
}

void TestPipeline::treeRoundTrip()
{
    // A 3 MiB + 5 byte document, an empty file, a 90-character name in a subfolder, an empty
    // folder and a top-level file together cover the shapes a tree can hold.
    m_ws->writeFile(QStringLiteral("src/Dokumen/scan.pdf"), randomBytes(3 * 1024 * 1024 + 5, 1));
    m_ws->writeFile(QStringLiteral("src/Dokumen/kosong.txt"), QByteArray());
    m_ws->writeFile(QStringLiteral("src/Dokumen/Lampiran/") + QString(90, QLatin1Char('L')) + QStringLiteral(".docx"),
        QByteArray("Harga satuan ").repeated(5000));
    m_ws->makeDir(QStringLiteral("src/Dokumen/Folder Kosong"));
    m_ws->writeFile(QStringLiteral("src/form.json"), "{\"harga\": 1000}");

    EnkripsiDuvez e;
    e.setTempFolder(m_tmp);
    QSignalSpy bar(&e, &EnkripsiDuvez::updateBar);
    const QString package = m_ws->filePath(QStringLiteral("harga.enc"));
    QVERIFY(
        e.tutupFile({ m_ws->filePath(QStringLiteral("src/Dokumen")), m_ws->filePath(QStringLiteral("src/form.json")) },
            package, kKunci));
    // PKCS #7 always adds 1 to 16 bytes, so a sealed file whose length is not a multiple of 16
    // would mean broken output.
    QCOMPARE(QFileInfo(package).size() % 16, 0);
    // Sealing reports positions out of 100 and ends at 50; the loop checks that positions never go
    // back and that the total is always 100.
    QCOMPARE(bar.last().at(0).toInt(), 50);
    int previous = 0;
    for (const auto& update : qAsConst(bar)) {
        QVERIFY(update.at(0).toInt() >= previous);
        QCOMPARE(update.at(1).toInt(), 100);
        previous = update.at(0).toInt();
    }
    ensureTempEmpty();

    bar.clear();
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    // Opening reaches 100 and creates a folder named after the package, here harga, holding both
    // top-level entries; it is compared with src itself.
    QVERIFY(e.bukaFile(QString(), package, out, QString(), kKunci));
    QCOMPARE(bar.last().at(0).toInt(), 100);
    QCOMPARE(treeContent(out + QStringLiteral("/harga")), treeContent(m_ws->filePath(QStringLiteral("src"))));
    ensureTempEmpty();
}

// The sealed file is AM4-CBC (IV of kIvByte bytes, PKCS #7 at the very end) of the bzip2 stream of
// the merge container, whatever pieces the cipher worked in while following the compressor.
void TestPipeline::sealedFileLayout()
{
    // Rebuilds the sealed file by hand: decrypt it with the cipher mode alone, decompress with
    // bzip2, and compare the result with a container merged from the same inputs.
    const QString a = m_ws->writeFile(QStringLiteral("in/a.bin"), randomBytes(900000, 5));
    const QString b = m_ws->writeFile(QStringLiteral("in/b.txt"), QByteArray("baris teks\n").repeated(90000));
    const QString package = sealer({ a, b }, QStringLiteral("susun.enc"));
    QVERIFY(!package.isEmpty());

    QScopedPointer<ModeAlgoritmaBC> mode(buatMode(IdMode::CBC, IdAlgoritma::AM4, SkemaPadding::Pkcs7));
    // The IV is 16 copies of kIvByte, the same value the pipeline uses.
    QByteArray iv(16, EnkripsiDuvez::kIvByte), plain;
    QCOMPARE(mode->siapkan(kKunci, &iv), 0);
    QCOMPARE(mode->akhirBuka(m_ws->readFile(QStringLiteral("susun.enc")), &plain), 0);
    m_ws->writeFile(QStringLiteral("susun.bz"), plain);
    QueltoCompress bzip;
    QVERIFY(bzip.decompress(m_ws->filePath(QStringLiteral("susun.bz")), m_ws->filePath(QStringLiteral("susun.gbg"))));
    GabungFile merger;
    // The empty third argument and a result code of 0 give the reference container the seal is
    // expected to contain.
    QCOMPARE(merger.mergeFile({ a, b }, m_ws->filePath(QStringLiteral("rujukan.gbg")), QString()).code(), 0);
    QCOMPARE(m_ws->readFile(QStringLiteral("susun.gbg")), m_ws->readFile(QStringLiteral("rujukan.gbg")));
}

void TestPipeline::keyRefused()
{
    const QString f = m_ws->writeFile(QStringLiteral("a.txt"), "a");
    EnkripsiDuvez e;
    e.setTempFolder(m_tmp);
    // A 15-byte key must be refused with code 3; opening with a 3-byte key must give code 2.
    QVERIFY(!e.tutupFile({ f }, m_ws->filePath(QStringLiteral("a.enc")), QByteArray(15, 'k')));
    QCOMPARE(e.kodeKesalahan, 3);
    const QString package = sealer({ f }, QStringLiteral("b.enc"));
    QVERIFY(!package.isEmpty());
    EnkripsiDuvez opener;
    opener.setTempFolder(m_tmp);
    QVERIFY(!opener.bukaFile(QString(), package, m_ws->path(), QString(), QByteArray(3, 'k')));
    QCOMPARE(opener.kodeKesalahan, 2);
    ensureTempEmpty();
    // A document that vanished fails the whole seal.
    EnkripsiDuvez missing;
    missing.setTempFolder(m_tmp);
    QVERIFY(!missing.tutupFile(
        { f, m_ws->filePath(QStringLiteral("hilang.pdf")) }, m_ws->filePath(QStringLiteral("c.enc")), kKunci));
    // No partial c.enc may remain after one input is missing.
    QVERIFY(!QFile::exists(m_ws->filePath(QStringLiteral("c.enc"))));
    ensureTempEmpty();
}

void TestPipeline::wrongKeyAndOddLength()
{
    const QString package = sealer(
        { m_ws->writeFile(QStringLiteral("d.txt"), QByteArray("dokumen ").repeated(1000)) }, QStringLiteral("d.enc"));
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    EnkripsiDuvez e;
    e.setTempFolder(m_tmp);
    QVERIFY(!e.bukaFile(QString(), package, out, QString(), QByteArray(16, 'w')));
    ensureTempEmpty();

    QByteArray odd = m_ws->readFile(QStringLiteral("d.enc"));
    // Dropping one byte leaves a length that is not whole blocks; both decrypt steps must log, and
    // the second log carries the file size as its detail.
    odd.chop(1);
    QSignalSpy log(&e, QOverload<QString, QString>::of(&EnkripsiDuvez::addLog));
    QVERIFY(!e.bukaFile(QString(), m_ws->writeFile(QStringLiteral("g.enc"), odd), out, QString(), kKunci));
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("bukaFile - gagal akhirBuka (plain)"));
    QCOMPARE(log.at(1).at(0).toString(), QStringLiteral("bukaFile - gagal akhirBuka (indexPlain)"));
    QCOMPARE(log.at(1).at(1).toString(), QString::number(odd.size()));
    ensureTempEmpty();
}

// A sealed file with any byte changed or cut anywhere is refused; nothing is written outside the
// output folder and no temporary is left.
void TestPipeline::everyByteAndCut()
{
    m_ws->writeFile(QStringLiteral("s/D/x.txt"), "isi x");
    const QString package
        = sealer({ m_ws->filePath(QStringLiteral("s/D")), m_ws->writeFile(QStringLiteral("s/y.txt"), "y") },
            QStringLiteral("kecil.enc"));
    const QByteArray original = m_ws->readFile(QStringLiteral("kecil.enc"));
    // More than 100 bytes means the loops below test the IV-sized start, middle blocks and the
    // padded last block.
    QVERIFY(original.size() > 100);
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    const QString damaged = m_ws->filePath(QStringLiteral("r.enc"));
    EnkripsiDuvez e;
    e.setTempFolder(m_tmp);
    // Rewrites r.enc and opens it; opening must fail and out may hold at most the r folder named
    // after r.enc, which is removed so the next case starts empty. QVERIFY here only leaves the
    // lambda, but the failure is still recorded.
    auto check = [&](const QByteArray& content, const char* what, int i) {
        // A fresh file each time: truncating one with data makes the file system wait for it.
        QFile::remove(damaged);
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        if (e.bukaFile(QString(), damaged, out, QString(), kKunci))
            QFAIL(qPrintable(QStringLiteral("%1 at %2 accepted").arg(QLatin1String(what)).arg(i)));
        const QStringList present = QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(present.isEmpty() || present == QStringList { QStringLiteral("r") });
        QDir(out + QStringLiteral("/r")).removeRecursively();
        ensureTempEmpty();
    };
    // Flipping the lowest bit of each byte in turn tests every position of the file.
    for (int i = 0; i < original.size(); ++i) {
        QByteArray x = original;
        x[i] = char(x.at(i) ^ 0x01);
        check(x, "flip", i);
    }
    // Every prefix from the empty file up to one byte short.
    for (int n = 0; n < original.size(); ++n)
        check(original.left(n), "cut", n);
    // Exactly s, kecil.enc, out, r.enc and tmp must remain at the root, so no case wrote anything
    // outside out.
    QCOMPARE(QDir(m_ws->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 5);
}

void TestPipeline::writeFailure()
{
    const QString large = m_ws->writeFile(QStringLiteral("besar.bin"), randomBytes(400000, 2));
    EnkripsiDuvez e;
    e.setTempFolder(m_tmp);
    {
        // A limit below the 400000-byte input, so the seal must fail while writing and leave no
        // x.enc.
        FileSizeLimit limit(300000);
        QVERIFY(!e.tutupFile({ large }, m_ws->filePath(QStringLiteral("x.enc")), kKunci));
    }
    QVERIFY(!QFile::exists(m_ws->filePath(QStringLiteral("x.enc"))));
    ensureTempEmpty();
    // The sealed file is the one that cannot grow: random data makes the compressed file a
    // little larger than the container, so a limit of exactly its size lets merging and
    // compressing through and stops the cipher's output.
    GabungFile merger;
    QCOMPARE(merger.mergeFile({ large }, m_ws->filePath(QStringLiteral("ukur.gbg")), QString()).code(), 0);
    QueltoCompress bzip;
    QVERIFY(bzip.compress(m_ws->filePath(QStringLiteral("ukur.gbg")), m_ws->filePath(QStringLiteral("ukur.bz")), 9));
    const qint64 bzSize = QFileInfo(m_ws->filePath(QStringLiteral("ukur.bz"))).size();
    QVERIFY(bzSize >= QFileInfo(m_ws->filePath(QStringLiteral("ukur.gbg"))).size());
    {
        // The cipher output is bzSize padded up to the next multiple of 16, at least one byte
        // longer: with a bzSize of 400100 it is 400112, so only the final write goes over this
        // limit.
        FileSizeLimit limit(static_cast<rlim_t>(bzSize));
        QSignalSpy log(&e, QOverload<QString, QString>::of(&EnkripsiDuvez::addLog));
        QVERIFY(!e.tutupFile({ large }, m_ws->filePath(QStringLiteral("z.enc")), kKunci));
        // Exactly one log line, the cipher's, shows the failure came at the last stage and not at
        // merging or compressing.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().at(0).toString(), QStringLiteral("tutupFile - Gagal menyandi"));
    }
    QVERIFY(!QFile::exists(m_ws->filePath(QStringLiteral("z.enc"))));
    ensureTempEmpty();
    // An output folder that does not exist.
    QVERIFY(!e.tutupFile({ large }, m_ws->filePath(QStringLiteral("none/z.enc")), kKunci));
    ensureTempEmpty();

    const QString package = sealer({ large }, QStringLiteral("y.enc"));
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    {
        // The restored document is 400000 bytes, so writing it must fail under this limit.
        FileSizeLimit limit(300000);
        QVERIFY(!e.bukaFile(QString(), package, out, QString(), kKunci));
    }
    ensureTempEmpty();
}

void TestPipeline::cancelling()
{
    // Two million random bytes give compression enough work to report progress several times
    // before it ends.
    const QString large = m_ws->writeFile(QStringLiteral("besar.bin"), randomBytes(2000000, 3));
    // During merging's report, early in compression (while the cipher follows), and late.
    for (int cancelLimit : { 3, 6, 12 }) {
        EnkripsiDuvez e;
        e.setTempFolder(m_tmp);
        // The handler runs when progress is reported and emits the cancel once the position
        // reaches the threshold, again on every later report; each run must fail, leave no c.enc
        // and empty tmp.
        connect(&e, &EnkripsiDuvez::updateBar, &e, [&](int posisi, int) {
            if (posisi >= cancelLimit)
                emit e.dibatalkan();
        });
        QVERIFY(!e.tutupFile({ large }, m_ws->filePath(QStringLiteral("c.enc")), kKunci));
        QVERIFY(!QFile::exists(m_ws->filePath(QStringLiteral("c.enc"))));
        ensureTempEmpty();
    }
}

// Two requests for the same package at the same time share no temporary file.
void TestPipeline::runningTogether()
{
    const QString package
        = sealer({ m_ws->writeFile(QStringLiteral("p.bin"), randomBytes(1500000, 4)) }, QStringLiteral("p.enc"));
    // Each thread writes only its own slot, and the slots are read only after both threads are
    // joined.
    bool result[2] = { false, false };
    std::thread t[2];
    for (int i = 0; i < 2; ++i) {
        const QString out = m_ws->makeDir(QStringLiteral("out%1").arg(i));
        // i and out are copied because the loop changes them; package, result and m_tmp are
        // captured by reference, which holds because both threads are joined before the method
        // returns.
        t[i] = std::thread([&, i, out] {
            EnkripsiDuvez e;
            e.setTempFolder(m_tmp);
            // Both openers share one temporary folder, so any name they both chose would clash and
            // one result would fail.
            result[i] = e.bukaFile(QString(), package, out, QString(), kKunci).isOk();
        });
    }
    for (auto& th : t)
        th.join();
    QVERIFY(result[0] && result[1]);
    // Each copy lands in a folder named after the package, p, and must equal the bytes regenerated
    // from seed 4.
    QCOMPARE(m_ws->readFile(QStringLiteral("out0/p/p.bin")), randomBytes(1500000, 4));
    QCOMPARE(m_ws->readFile(QStringLiteral("out1/p/p.bin")), randomBytes(1500000, 4));
    ensureTempEmpty();
}

// Runs every slot under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
