// The parallel bzip2 stages: the compressor writes exactly the serial library's stream whatever
// the thread count and feeding; the expander gives exactly the serial stage's result (bytes and
// code) on good, cut, flipped and misleading input; other programs read what we write.
#include "TestWorkspace.h"
#include "bzip2/DekompresorParalel.h"
#include "bzip2/KompresorParalel.h"
#include "pipeline/QueltoCompress.h"

#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <bzlib.h>

namespace {

QByteArray acak(int n, quint32 benih)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(benih);
    for (char& c : b)
        c = char(g.bounded(256));
    return b;
}

QByteArray teks(int n)
{
    QByteArray b;
    QRandomGenerator g(7);
    while (b.size() < n)
        b += "baris " + QByteArray::number(b.size()) + " harga satuan " + QByteArray::number(g.bounded(99999)) + "\n";
    return b.left(n);
}

QByteArray ulang(const QByteArray& pola, int n)
{
    QByteArray b;
    while (b.size() < n)
        b += pola;
    return b.left(n);
}

// Runs of 250 to 260 equal bytes, so that runs cross the library's 255 limit and block ends.
QByteArray runPanjang(int n)
{
    QByteArray b;
    for (int i = 0; b.size() < n; ++i)
        b += QByteArray(250 + i % 11, char(i));
    return b.left(n);
}

// The serial stage's way of feeding the library: 2048-byte pieces in run mode, then finish.
QByteArray serial(const QByteArray& d, int level)
{
    bz_stream s {};
    BZ2_bzCompressInit(&s, level, 0, 30);
    QByteArray keluar;
    char buf[5000];
    for (int i = 0, n = 0;; i += n) {
        n = qMin(2048, d.size() - i);
        const bool akhir = n == 0;
        s.next_in = const_cast<char*>(d.constData()) + i;
        s.avail_in = unsigned(n);
        int kode;
        do {
            s.next_out = buf;
            s.avail_out = sizeof buf;
            kode = BZ2_bzCompress(&s, akhir ? BZ_FINISH : BZ_RUN);
            keluar.append(buf, int(sizeof buf - s.avail_out));
        } while (akhir ? kode != BZ_STREAM_END : s.avail_in > 0);
        if (akhir)
            break;
    }
    BZ2_bzCompressEnd(&s);
    return keluar;
}

QByteArray paralel(const QByteArray& d, int thread, int suapan, int level = 9)
{
    QByteArray keluar;
    KompresorParalel k(
        thread, [&](const char* p, std::size_t n) { return keluar.append(p, int(n)), true; }, level);
    for (int i = 0; i < d.size(); i += suapan)
        if (k.tambah(d.constData() + i, std::size_t(qMin(suapan, d.size() - i))) != 0)
            return "failed";
    return k.akhiri() == 0 ? keluar : "failed";
}

struct Ekspansi {
    int kode;
    QByteArray data;
    bool serial;
};

Ekspansi ekspansi(const QByteArray& bz, int thread, std::uint64_t palsuSetiap = 0)
{
    QByteArray data;
    QBuffer masuk;
    masuk.setData(bz);
    masuk.open(QIODevice::ReadOnly);
    DekompresorParalel d(thread, [&](const char* p, std::size_t n) { return data.append(p, int(n)), true; });
    d.setKandidatPalsuSetiap(palsuSetiap);
    const int kode = d.jalankan(masuk);
    return { kode, data, d.memakaiSerial() };
}

// Three blocks of 100 000 that compress to a few hundred bytes in all.
QByteArray kecilBanyakBlok()
{
    QByteArray d;
    for (int i = 0; d.size() < 201000; ++i)
        d += "item " + QByteArray::number(i % 10) + " harga " + QByteArray::number(i * 37 % 20) + "\n";
    return serial(d, 1);
}

} // namespace

class TestBzip2Paralel : public QObject {
    Q_OBJECT
private slots:
    void samaDenganSerial_data();
    void samaDenganSerial();
    void dibacaProgramLain();
    void setiapPotongan();
    void bitTerbalik();
    void kandidatPalsu();
    void sisaSetelahAliran();
    void batalDanGagalTulis();

private:
    // Expands with the serial stage (files) and with the parallel expander; both must agree.
    void bandingkanDenganSerial(const QByteArray& bz, int thread);
    TestWorkspace m_ws;
};

void TestBzip2Paralel::samaDenganSerial_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    // No runs at all: the block fills on the very last byte, which then makes a block of its own.
    QByteArray tanpaRun(899982, 0);
    for (int i = 0; i < tanpaRun.size(); ++i)
        tanpaRun[i] = char(i % 2 ? i / 2 % 251 : 255 - i / 2 % 251);
    QTest::newRow("899982 bytes without runs") << tanpaRun;
    // Runs of exactly 4 expand most in the first stage (5 places for 4 bytes).
    for (int n : { 719984, 719985, 719992, 1200000 })
        QTest::newRow(qPrintable(QStringLiteral("aaaabbbb %1").arg(n))) << ulang("aaaabbbb", n);
    QTest::newRow("runs across the 255 limit") << runPanjang(1500000);
    QTest::newRow("random, several blocks") << acak(1200000, 1);
    QTest::newRow("text, several blocks") << teks(1500000);
    // One block holds about 46 MB of a single byte.
    QTest::newRow("zeros") << QByteArray(12000000, 0);
}

void TestBzip2Paralel::samaDenganSerial()
{
    QFETCH(QByteArray, data);
    const QByteArray rujukan = serial(data, 9);
    QCOMPARE(paralel(data, 2, 1 << 20), rujukan);
    QCOMPARE(paralel(data, 4, 3001), rujukan);
    if (data.size() < 1000000)
        QCOMPARE(paralel(data, 1, 7), rujukan);
    const Ekspansi e = ekspansi(rujukan, 2);
    QCOMPARE(e.kode, 0);
    QVERIFY(!e.serial);
    QVERIFY(e.data == data);
}

void TestBzip2Paralel::dibacaProgramLain()
{
    if (QStandardPaths::findExecutable(QStringLiteral("bzip2")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("bzip2 or python3 is not installed");
    const QByteArray asli = teks(1500000) + acak(1000000, 3) + ulang("aaaabbbb", 800000);
    const QString bz = m_ws.writeFile(QStringLiteral("p.bz2"), paralel(asli, 2, 65536));
    const QString mentah = m_ws.writeFile(QStringLiteral("p.raw"), asli);
    QCOMPARE(QProcess::execute(QStringLiteral("bzip2"), { QStringLiteral("-t"), bz }), 0);
    // One decompressor call stops at the first stream end: the whole input must be one stream.
    const QString skrip
        = QStringLiteral("import bz2,sys\n"
                         "d=bz2.BZ2Decompressor(); o=d.decompress(open(sys.argv[1],'rb').read())\n"
                         "sys.exit(0 if d.eof and not d.unused_data and o==open(sys.argv[2],'rb').read() else 1)\n");
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), { QStringLiteral("-c"), skrip, bz, mentah }), 0);
}

void TestBzip2Paralel::bandingkanDenganSerial(const QByteArray& bz, int thread)
{
    QueltoCompress q;
    const bool ok
        = q.decompress(m_ws.writeFile(QStringLiteral("s.bz"), bz), m_ws.filePath(QStringLiteral("s.out"))).isOk();
    QCOMPARE(ok, q.lastError == 0);
    const Ekspansi e = ekspansi(bz, thread);
    QCOMPARE(e.kode, q.lastError);
    QCOMPARE(e.data, m_ws.readFile(QStringLiteral("s.out")));
}

// Every truncation of a small stream of several blocks, including inside the header and in the
// middle of the end marker: the same code (-7 or -5) and the same partial output as serially.
void TestBzip2Paralel::setiapPotongan()
{
    const QByteArray bz = kecilBanyakBlok();
    QVERIFY(bz.size() > 500);
    for (int n = 0; n < bz.size(); ++n) {
        bandingkanDenganSerial(bz.left(n), 2);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("cut at %1").arg(n)));
    }
}

// Flips in the header, block headers, block data, the end marker and the combined CRC: every
// bit of the first and last 16 bytes, one bit of every third byte between.
void TestBzip2Paralel::bitTerbalik()
{
    const QByteArray bz = kecilBanyakBlok();
    for (int i = 0; i < bz.size(); ++i) {
        const bool tepi = i < 16 || i >= bz.size() - 16;
        if (!tepi && i % 3 != 0)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (!tepi && bit != i % 8)
                continue;
            QByteArray rusak = bz;
            rusak[i] = char(rusak.at(i) ^ (1 << bit));
            bandingkanDenganSerial(rusak, 3);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("flip of bit %1 at byte %2").arg(bit).arg(i)));
        }
    }
}

// False block starts inside compressed data are skipped by widening the range over them; the
// result is still produced in parallel. Very dense false starts are handed to the serial loop.
void TestBzip2Paralel::kandidatPalsu()
{
    const QByteArray asli = teks(3000000);
    const QByteArray bz = serial(asli, 9);
    for (std::uint64_t setiap : { 250000u, 99991u, 3000u }) {
        const Ekspansi e = ekspansi(bz, 2, setiap);
        QCOMPARE(e.kode, 0);
        QVERIFY(e.data == asli);
        QCOMPARE(e.serial, setiap == 3000u);
    }
}

// Bytes after the first stream, even another stream or a block magic, are ignored as serially.
void TestBzip2Paralel::sisaSetelahAliran()
{
    const QByteArray bz = kecilBanyakBlok();
    const QByteArray magic("\x31\x41\x59\x26\x53\x59", 6);
    for (const QByteArray& sisa : { QByteArray("trailing"), QByteArray(magic + magic), serial("second stream", 9) }) {
        const Ekspansi e = ekspansi(bz + sisa, 2);
        QCOMPARE(e.kode, 0);
        QVERIFY(!e.serial);
        bandingkanDenganSerial(bz + sisa, 2);
    }
}

void TestBzip2Paralel::batalDanGagalTulis()
{
    const QByteArray asli = teks(3000000);
    const QByteArray bz = serial(asli, 9);
    for (bool batal : { true, false }) {
        {
            KompresorParalel* k = nullptr;
            KompresorParalel kompresor(
                2, [&](const char*, std::size_t) { return batal ? (k->batalkan(), true) : false; });
            k = &kompresor;
            const int kode = kompresor.tambah(asli.constData(), std::size_t(asli.size()));
            QCOMPARE(kode == 0 ? kompresor.akhiri() : kode, batal ? 2 : 1);
        }
        QBuffer masuk;
        masuk.setData(bz);
        masuk.open(QIODevice::ReadOnly);
        DekompresorParalel* d = nullptr;
        DekompresorParalel dekompresor(
            2, [&](const char*, std::size_t) { return batal ? (d->batalkan(), true) : false; });
        d = &dekompresor;
        QCOMPARE(dekompresor.jalankan(masuk), batal ? 2 : 1);
    }
}

QTEST_GUILESS_MAIN(TestBzip2Paralel)
#include "tst_bzip2paralel.moc"
