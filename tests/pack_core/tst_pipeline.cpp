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

const QByteArray kKunci = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

QByteArray acak(int n, quint32 benih)
{
    QByteArray b(n, '\0');
    QRandomGenerator g(benih);
    for (int i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

QMap<QString, QByteArray> isiPohon(const QString& akar)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(akar, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        m.insert(QDir(akar).relativeFilePath(p),
            it.fileInfo().isDir() ? QByteArray("<dir>") : (f.open(QIODevice::ReadOnly), f.readAll()));
    }
    return m;
}

} // namespace

class TestPipeline : public QObject {
    Q_OBJECT
private slots:
    void init();
    void pulangPergiPohon();
    void susunanBerkasTersegel();
    void kunciDitolak();
    void kunciSalahDanPanjangGanjil();
    void setiapByteDanPotongan();
    void gagalTulis();
    void pembatalan();
    void berjalanBersamaan();

private:
    QString segel(const QStringList& berkas, const QString& nama);
    void pastikanSementaraKosong();

    QScopedPointer<TestWorkspace> m_ws;
    QString m_tmp;
};

void TestPipeline::init()
{
    m_ws.reset(new TestWorkspace);
    m_tmp = m_ws->makeDir(QStringLiteral("tmp"));
}

void TestPipeline::pastikanSementaraKosong()
{
    QCOMPARE(QDir(m_tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QString TestPipeline::segel(const QStringList& berkas, const QString& nama)
{
    EnkripsiDuvez e;
    e.setFolderSementara(m_tmp);
    const QString keluar = m_ws->filePath(nama);
    return e.tutupFile(berkas, keluar, kKunci) ? keluar : QString();
}

void TestPipeline::pulangPergiPohon()
{
    m_ws->writeFile(QStringLiteral("src/Dokumen/scan.pdf"), acak(3 * 1024 * 1024 + 5, 1));
    m_ws->writeFile(QStringLiteral("src/Dokumen/kosong.txt"), QByteArray());
    m_ws->writeFile(QStringLiteral("src/Dokumen/Lampiran/") + QString(90, QLatin1Char('L')) + QStringLiteral(".docx"),
        QByteArray("Harga satuan ").repeated(5000));
    m_ws->makeDir(QStringLiteral("src/Dokumen/Folder Kosong"));
    m_ws->writeFile(QStringLiteral("src/form.json"), "{\"harga\": 1000}");

    EnkripsiDuvez e;
    e.setFolderSementara(m_tmp);
    QSignalSpy bar(&e, &EnkripsiDuvez::updateBar);
    const QString paket = m_ws->filePath(QStringLiteral("harga.enc"));
    QVERIFY(
        e.tutupFile({ m_ws->filePath(QStringLiteral("src/Dokumen")), m_ws->filePath(QStringLiteral("src/form.json")) },
            paket, kKunci));
    QCOMPARE(QFileInfo(paket).size() % 16, 0);
    QCOMPARE(bar.last().at(0).toInt(), 50);
    int sebelumnya = 0;
    for (const auto& sinyal : qAsConst(bar)) {
        QVERIFY(sinyal.at(0).toInt() >= sebelumnya);
        QCOMPARE(sinyal.at(1).toInt(), 100);
        sebelumnya = sinyal.at(0).toInt();
    }
    pastikanSementaraKosong();

    bar.clear();
    const QString keluar = m_ws->makeDir(QStringLiteral("out"));
    QVERIFY(e.bukaFile(QString(), paket, keluar, QString(), kKunci));
    QCOMPARE(bar.last().at(0).toInt(), 100);
    QCOMPARE(isiPohon(keluar + QStringLiteral("/harga")), isiPohon(m_ws->filePath(QStringLiteral("src"))));
    pastikanSementaraKosong();
}

// The sealed file is AM4-CBC (IV of kByteIV bytes, PKCS #7 at the very end) of the bzip2 stream of
// the merge container, whatever pieces the cipher worked in while following the compressor.
void TestPipeline::susunanBerkasTersegel()
{
    const QString a = m_ws->writeFile(QStringLiteral("in/a.bin"), acak(900000, 5));
    const QString b = m_ws->writeFile(QStringLiteral("in/b.txt"), QByteArray("baris teks\n").repeated(90000));
    const QString paket = segel({ a, b }, QStringLiteral("susun.enc"));
    QVERIFY(!paket.isEmpty());

    QScopedPointer<ModeAlgoritmaBC> mode(buatMode(IdMode::CBC, IdAlgoritma::AM4, SkemaPadding::Pkcs7));
    QByteArray iv(16, EnkripsiDuvez::kByteIV), polos;
    QCOMPARE(mode->siapkan(kKunci, &iv), 0);
    QCOMPARE(mode->akhirBuka(m_ws->readFile(QStringLiteral("susun.enc")), &polos), 0);
    m_ws->writeFile(QStringLiteral("susun.bz"), polos);
    QueltoCompress kompres;
    QVERIFY(
        kompres.decompress(m_ws->filePath(QStringLiteral("susun.bz")), m_ws->filePath(QStringLiteral("susun.gbg"))));
    GabungFile gabung;
    QCOMPARE(gabung.mergeFile({ a, b }, m_ws->filePath(QStringLiteral("rujukan.gbg")), QString()).code(), 0);
    QCOMPARE(m_ws->readFile(QStringLiteral("susun.gbg")), m_ws->readFile(QStringLiteral("rujukan.gbg")));
}

void TestPipeline::kunciDitolak()
{
    const QString f = m_ws->writeFile(QStringLiteral("a.txt"), "a");
    EnkripsiDuvez e;
    e.setFolderSementara(m_tmp);
    QVERIFY(!e.tutupFile({ f }, m_ws->filePath(QStringLiteral("a.enc")), QByteArray(15, 'k')));
    QCOMPARE(e.kodeKesalahan, 3);
    const QString paket = segel({ f }, QStringLiteral("b.enc"));
    QVERIFY(!paket.isEmpty());
    EnkripsiDuvez buka;
    buka.setFolderSementara(m_tmp);
    QVERIFY(!buka.bukaFile(QString(), paket, m_ws->path(), QString(), QByteArray(3, 'k')));
    QCOMPARE(buka.kodeKesalahan, 2);
    pastikanSementaraKosong();
    // A document that vanished fails the whole seal.
    EnkripsiDuvez hilang;
    hilang.setFolderSementara(m_tmp);
    QVERIFY(!hilang.tutupFile(
        { f, m_ws->filePath(QStringLiteral("hilang.pdf")) }, m_ws->filePath(QStringLiteral("c.enc")), kKunci));
    QVERIFY(!QFile::exists(m_ws->filePath(QStringLiteral("c.enc"))));
    pastikanSementaraKosong();
}

void TestPipeline::kunciSalahDanPanjangGanjil()
{
    const QString paket = segel(
        { m_ws->writeFile(QStringLiteral("d.txt"), QByteArray("dokumen ").repeated(1000)) }, QStringLiteral("d.enc"));
    const QString keluar = m_ws->makeDir(QStringLiteral("out"));
    EnkripsiDuvez e;
    e.setFolderSementara(m_tmp);
    QVERIFY(!e.bukaFile(QString(), paket, keluar, QString(), QByteArray(16, 'w')));
    pastikanSementaraKosong();

    QByteArray ganjil = m_ws->readFile(QStringLiteral("d.enc"));
    ganjil.chop(1);
    QSignalSpy log(&e, QOverload<QString, QString>::of(&EnkripsiDuvez::addLog));
    QVERIFY(!e.bukaFile(QString(), m_ws->writeFile(QStringLiteral("g.enc"), ganjil), keluar, QString(), kKunci));
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("bukaFile - gagal akhirBuka (plain)"));
    QCOMPARE(log.at(1).at(0).toString(), QStringLiteral("bukaFile - gagal akhirBuka (indexPlain)"));
    QCOMPARE(log.at(1).at(1).toString(), QString::number(ganjil.size()));
    pastikanSementaraKosong();
}

// A sealed file with any byte changed or cut anywhere is refused; nothing is written outside the
// output folder and no temporary is left.
void TestPipeline::setiapByteDanPotongan()
{
    m_ws->writeFile(QStringLiteral("s/D/x.txt"), "isi x");
    const QString paket
        = segel({ m_ws->filePath(QStringLiteral("s/D")), m_ws->writeFile(QStringLiteral("s/y.txt"), "y") },
            QStringLiteral("kecil.enc"));
    const QByteArray asli = m_ws->readFile(QStringLiteral("kecil.enc"));
    QVERIFY(asli.size() > 100);
    const QString keluar = m_ws->makeDir(QStringLiteral("out"));
    const QString rusak = m_ws->filePath(QStringLiteral("r.enc"));
    EnkripsiDuvez e;
    e.setFolderSementara(m_tmp);
    auto periksa = [&](const QByteArray& isi, const char* apa, int i) {
        // A fresh file each time: truncating one with data makes the file system wait for it.
        QFile::remove(rusak);
        QFile f(rusak);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(isi);
        f.close();
        if (e.bukaFile(QString(), rusak, keluar, QString(), kKunci))
            QFAIL(qPrintable(QStringLiteral("%1 at %2 accepted").arg(QLatin1String(apa)).arg(i)));
        const QStringList ada = QDir(keluar).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(ada.isEmpty() || ada == QStringList { QStringLiteral("r") });
        QDir(keluar + QStringLiteral("/r")).removeRecursively();
        pastikanSementaraKosong();
    };
    for (int i = 0; i < asli.size(); ++i) {
        QByteArray x = asli;
        x[i] = char(x.at(i) ^ 0x01);
        periksa(x, "flip", i);
    }
    for (int n = 0; n < asli.size(); ++n)
        periksa(asli.left(n), "cut", n);
    QCOMPARE(QDir(m_ws->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 5);
}

void TestPipeline::gagalTulis()
{
    const QString besar = m_ws->writeFile(QStringLiteral("besar.bin"), acak(400000, 2));
    EnkripsiDuvez e;
    e.setFolderSementara(m_tmp);
    {
        BatasUkuranBerkas batas(300000);
        QVERIFY(!e.tutupFile({ besar }, m_ws->filePath(QStringLiteral("x.enc")), kKunci));
    }
    QVERIFY(!QFile::exists(m_ws->filePath(QStringLiteral("x.enc"))));
    pastikanSementaraKosong();
    // The sealed file is the one that cannot grow: random data makes the compressed file a
    // little larger than the container, so a limit of exactly its size lets merging and
    // compressing through and stops the cipher's output.
    GabungFile gabung;
    QCOMPARE(gabung.mergeFile({ besar }, m_ws->filePath(QStringLiteral("ukur.gbg")), QString()).code(), 0);
    QueltoCompress kompres;
    QVERIFY(kompres.compress(m_ws->filePath(QStringLiteral("ukur.gbg")), m_ws->filePath(QStringLiteral("ukur.bz")), 9));
    const qint64 ukuranBz = QFileInfo(m_ws->filePath(QStringLiteral("ukur.bz"))).size();
    QVERIFY(ukuranBz >= QFileInfo(m_ws->filePath(QStringLiteral("ukur.gbg"))).size());
    {
        BatasUkuranBerkas batas(static_cast<rlim_t>(ukuranBz));
        QSignalSpy log(&e, QOverload<QString, QString>::of(&EnkripsiDuvez::addLog));
        QVERIFY(!e.tutupFile({ besar }, m_ws->filePath(QStringLiteral("z.enc")), kKunci));
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().at(0).toString(), QStringLiteral("tutupFile - Gagal menyandi"));
    }
    QVERIFY(!QFile::exists(m_ws->filePath(QStringLiteral("z.enc"))));
    pastikanSementaraKosong();
    // An output folder that does not exist.
    QVERIFY(!e.tutupFile({ besar }, m_ws->filePath(QStringLiteral("none/z.enc")), kKunci));
    pastikanSementaraKosong();

    const QString paket = segel({ besar }, QStringLiteral("y.enc"));
    const QString keluar = m_ws->makeDir(QStringLiteral("out"));
    {
        BatasUkuranBerkas batas(300000);
        QVERIFY(!e.bukaFile(QString(), paket, keluar, QString(), kKunci));
    }
    pastikanSementaraKosong();
}

void TestPipeline::pembatalan()
{
    const QString besar = m_ws->writeFile(QStringLiteral("besar.bin"), acak(2000000, 3));
    // During merging's report, early in compression (while the cipher follows), and late.
    for (int batasBatal : { 3, 6, 12 }) {
        EnkripsiDuvez e;
        e.setFolderSementara(m_tmp);
        connect(&e, &EnkripsiDuvez::updateBar, &e, [&](int posisi, int) {
            if (posisi >= batasBatal)
                emit e.dibatalkan();
        });
        QVERIFY(!e.tutupFile({ besar }, m_ws->filePath(QStringLiteral("c.enc")), kKunci));
        QVERIFY(!QFile::exists(m_ws->filePath(QStringLiteral("c.enc"))));
        pastikanSementaraKosong();
    }
}

// Two requests for the same package at the same time share no temporary file.
void TestPipeline::berjalanBersamaan()
{
    const QString paket
        = segel({ m_ws->writeFile(QStringLiteral("p.bin"), acak(1500000, 4)) }, QStringLiteral("p.enc"));
    bool hasil[2] = { false, false };
    std::thread t[2];
    for (int i = 0; i < 2; ++i) {
        const QString keluar = m_ws->makeDir(QStringLiteral("out%1").arg(i));
        t[i] = std::thread([&, i, keluar] {
            EnkripsiDuvez e;
            e.setFolderSementara(m_tmp);
            hasil[i] = e.bukaFile(QString(), paket, keluar, QString(), kKunci).isOk();
        });
    }
    for (auto& th : t)
        th.join();
    QVERIFY(hasil[0] && hasil[1]);
    QCOMPARE(m_ws->readFile(QStringLiteral("out0/p/p.bin")), acak(1500000, 4));
    QCOMPARE(m_ws->readFile(QStringLiteral("out1/p/p.bin")), acak(1500000, 4));
    pastikanSementaraKosong();
}

QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
