// The parallel bzip2 stages: the compressor writes exactly the serial library's stream whatever
// the thread count and feeding; the expander gives exactly the serial stage's result (bytes and
// code) on good, cut, flipped and misleading input; other programs read what we write.
#include "TestWorkspace.h"
#include "bzip2/Bz2BlockDecoder.h"
#include "bzip2/Bz2BlockScanner.h"
#include "bzip2/ParallelCompressor.h"
#include "bzip2/ParallelExpander.h"
#include "pipeline/QueltoCompress.h"

#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <bzlib.h>

namespace {

QByteArray randomBytes(int n, quint32 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (char& c : b)
        c = char(g.bounded(256));
    return b;
}

QByteArray text(int n)
{
    QByteArray b;
    // Room first: an appended string builder reserves the exact new size each time.
    b.reserve(n + 64);
    QRandomGenerator g(7);
    while (b.size() < n)
        b += "baris " + QByteArray::number(b.size()) + " harga satuan " + QByteArray::number(g.bounded(99999)) + "\n";
    return b.left(n);
}

QByteArray repeat(const QByteArray& pattern, int n)
{
    QByteArray b;
    while (b.size() < n)
        b += pattern;
    return b.left(n);
}

// Runs of 250 to 260 equal bytes, so that runs cross the library's 255 limit and block ends.
QByteArray longRun(int n)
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
    QByteArray out;
    char buf[5000];
    for (int i = 0, n = 0;; i += n) {
        n = qMin(2048, d.size() - i);
        const bool akhir = n == 0;
        s.next_in = const_cast<char*>(d.constData()) + i;
        s.avail_in = unsigned(n);
        int code;
        do {
            s.next_out = buf;
            s.avail_out = sizeof buf;
            code = BZ2_bzCompress(&s, akhir ? BZ_FINISH : BZ_RUN);
            out.append(buf, int(sizeof buf - s.avail_out));
        } while (akhir ? code != BZ_STREAM_END : s.avail_in > 0);
        if (akhir)
            break;
    }
    BZ2_bzCompressEnd(&s);
    return out;
}

QByteArray parallel(const QByteArray& d, int thread, int feed, int level = 9)
{
    QByteArray out;
    ParallelCompressor k(
        thread, [&](const char* p, std::size_t n) { return out.append(p, int(n)), true; }, level);
    for (int i = 0; i < d.size(); i += feed)
        if (k.add(d.constData() + i, std::size_t(qMin(feed, d.size() - i))) != 0)
            return "failed";
    return k.finish() == 0 ? out : "failed";
}

struct Expansion {
    int code;
    QByteArray data;
    bool serial;
};

Expansion expansion(const QByteArray& bz, int thread, std::uint64_t falseEvery = 0, bool libraryOnly = false)
{
    QByteArray data;
    QBuffer in;
    in.setData(bz);
    in.open(QIODevice::ReadOnly);
    ParallelExpander d(thread, [&](const char* p, std::size_t n) { return data.append(p, int(n)), true; });
    d.setFalseCandidateEvery(falseEvery);
    d.setLibraryOnly(libraryOnly);
    const int code = d.run(in);
    return { code, data, d.usedSerial() };
}

// Decodes every block of a stream the library wrote with the block decoder alone, which must
// take each of them: a block it handed back would only cost speed, so nothing else would notice.
QByteArray decodedBlockByBlock(const QByteArray& bz)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(bz.constData());
    std::vector<std::uint8_t> padded(bytes, bytes + bz.size());
    padded.resize(padded.size() + 8, 0);
    std::vector<bz2scan::Candidate> found;
    bz2scan::scan(padded.data(), std::size_t(bz.size()), 0, 0, std::uint64_t(bz.size()), found);
    QByteArray out;
    std::vector<char> block;
    for (std::size_t i = 0; i + 1 < found.size(); ++i) {
        if (!Bz2BlockDecoder::ofThisThread().decode(
                bytes, std::size_t(bz.size()), found[i].bit, found[i + 1].bit, bz.at(3) - '0', block))
            return "refused block " + QByteArray::number(int(i));
        out.append(block.data(), int(block.size()));
    }
    return out;
}

// Three blocks of 100 000 that compress to a few hundred bytes in all.
QByteArray smallManyBlocks()
{
    QByteArray d;
    d.reserve(201064);
    for (int i = 0; d.size() < 201000; ++i)
        d += "item " + QByteArray::number(i % 10) + " harga " + QByteArray::number(i * 37 % 20) + "\n";
    return serial(d, 1);
}

// The sweeps below take every case in the ordinary build and every n-th one under the
// sanitizers, where each case costs many times more.
#ifdef __SANITIZE_ADDRESS__
constexpr int kSweepStride = 13;
#else
constexpr int kSweepStride = 1;
#endif

} // namespace

class TestBzip2Parallel : public QObject {
    Q_OBJECT
private slots:
    void matchesSerial_data();
    void matchesSerial();
    void readByOtherPrograms();
    void everyCut();
    void flippedBits();
    void falseCandidates();
    void restAfterStream();
    void cancelAndWriteFailure();

private:
    // Expands with the serial stage (files) and with the parallel expander; both must agree.
    void compareWithSerial(const QByteArray& bz, int thread);
    TestWorkspace m_ws;
};

void TestBzip2Parallel::matchesSerial_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    // No runs at all: the block fills on the very last byte, which then makes a block of its own.
    QByteArray noRuns(899982, 0);
    for (int i = 0; i < noRuns.size(); ++i)
        noRuns[i] = char(i % 2 ? i / 2 % 251 : 255 - i / 2 % 251);
    QTest::newRow("899982 bytes without runs") << noRuns;
    // Runs of exactly 4 expand most in the first stage (5 places for 4 bytes).
    for (int n : { 719984, 719985, 719992, 1200000 })
        QTest::newRow(qPrintable(QStringLiteral("aaaabbbb %1").arg(n))) << repeat("aaaabbbb", n);
    QTest::newRow("runs across the 255 limit") << longRun(1500000);
    QTest::newRow("random, several blocks") << randomBytes(1200000, 1);
    QTest::newRow("text, several blocks") << text(1500000);
    // One block holds about 46 MB of a single byte.
    QTest::newRow("zeros") << QByteArray(12000000, 0);
}

void TestBzip2Parallel::matchesSerial()
{
    QFETCH(QByteArray, data);
    const QByteArray reference = serial(data, 9);
    QCOMPARE(parallel(data, 2, 1 << 20), reference);
    QCOMPARE(parallel(data, 4, 3001), reference);
    if (data.size() < 1000000)
        QCOMPARE(parallel(data, 1, 7), reference);
    // Our block decoder takes every block; the library takes the blocks it refuses, in parallel.
    for (bool libraryOnly : { false, true }) {
        const Expansion e = expansion(reference, 2, 0, libraryOnly);
        QCOMPARE(e.code, 0);
        QVERIFY(!e.serial);
        QVERIFY(e.data == data);
    }
    const QByteArray blockByBlock = decodedBlockByBlock(reference);
    QVERIFY2(blockByBlock == data, blockByBlock.left(40).constData());
}

void TestBzip2Parallel::readByOtherPrograms()
{
    if (QStandardPaths::findExecutable(QStringLiteral("bzip2")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("bzip2 or python3 is not installed");
    const QByteArray original = text(1500000) + randomBytes(1000000, 3) + repeat("aaaabbbb", 800000);
    const QString bz = m_ws.writeFile(QStringLiteral("p.bz2"), parallel(original, 2, 65536));
    const QString raw = m_ws.writeFile(QStringLiteral("p.raw"), original);
    QCOMPARE(QProcess::execute(QStringLiteral("bzip2"), { QStringLiteral("-t"), bz }), 0);
    // One decompressor call stops at the first stream end: the whole input must be one stream.
    const QString script
        = QStringLiteral("import bz2,sys\n"
                         "d=bz2.BZ2Decompressor(); o=d.decompress(open(sys.argv[1],'rb').read())\n"
                         "sys.exit(0 if d.eof and not d.unused_data and o==open(sys.argv[2],'rb').read() else 1)\n");
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), { QStringLiteral("-c"), script, bz, raw }), 0);
}

void TestBzip2Parallel::compareWithSerial(const QByteArray& bz, int thread)
{
    QueltoCompress q;
    const bool ok
        = q.decompress(m_ws.writeFile(QStringLiteral("s.bz"), bz), m_ws.filePath(QStringLiteral("s.out"))).isOk();
    QCOMPARE(ok, q.lastError == 0);
    const Expansion e = expansion(bz, thread);
    QCOMPARE(e.code, q.lastError);
    QCOMPARE(e.data, m_ws.readFile(QStringLiteral("s.out")));
}

// Every truncation of a small stream of several blocks, including inside the header and in the
// middle of the end marker: the same code (-7 or -5) and the same partial output as serially.
void TestBzip2Parallel::everyCut()
{
    const QByteArray bz = smallManyBlocks();
    QVERIFY(bz.size() > 500);
    for (int n = 0; n < bz.size(); n += (n < 16 || n >= bz.size() - 16) ? 1 : kSweepStride) {
        compareWithSerial(bz.left(n), 2);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("cut at %1").arg(n)));
    }
}

// Flips in the header, block headers, block data, the end marker and the combined CRC: every
// bit of the first and last 16 bytes, one bit of every third byte between.
void TestBzip2Parallel::flippedBits()
{
    const QByteArray bz = smallManyBlocks();
    for (int i = 0; i < bz.size(); ++i) {
        const bool edge = i < 16 || i >= bz.size() - 16;
        if (!edge && i % (3 * kSweepStride) != 0)
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (!edge && bit != i % 8)
                continue;
            QByteArray damaged = bz;
            damaged[i] = char(damaged.at(i) ^ (1 << bit));
            compareWithSerial(damaged, 3);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("flip of bit %1 at byte %2").arg(bit).arg(i)));
        }
    }
}

// False block starts inside compressed data are skipped by widening the range over them; the
// result is still produced in parallel. Very dense false starts are handed to the serial loop.
void TestBzip2Parallel::falseCandidates()
{
    const QByteArray original = text(3000000);
    const QByteArray bz = serial(original, 9);
    for (std::uint64_t every : { 250000u, 99991u, 3000u }) {
        const Expansion e = expansion(bz, 2, every);
        QCOMPARE(e.code, 0);
        QVERIFY(e.data == original);
        QCOMPARE(e.serial, every == 3000u);
    }
}

// Bytes after the first stream, even another stream or a block magic, are ignored as serially.
void TestBzip2Parallel::restAfterStream()
{
    const QByteArray bz = smallManyBlocks();
    const QByteArray magic("\x31\x41\x59\x26\x53\x59", 6);
    for (const QByteArray& rest : { QByteArray("trailing"), QByteArray(magic + magic), serial("second stream", 9) }) {
        const Expansion e = expansion(bz + rest, 2);
        QCOMPARE(e.code, 0);
        QVERIFY(!e.serial);
        compareWithSerial(bz + rest, 2);
    }
}

void TestBzip2Parallel::cancelAndWriteFailure()
{
    const QByteArray original = text(3000000);
    const QByteArray bz = serial(original, 9);
    for (bool batal : { true, false }) {
        {
            ParallelCompressor* k = nullptr;
            ParallelCompressor compressor(
                2, [&](const char*, std::size_t) { return batal ? (k->cancel(), true) : false; });
            k = &compressor;
            const int code = compressor.add(original.constData(), std::size_t(original.size()));
            QCOMPARE(code == 0 ? compressor.finish() : code, batal ? 2 : 1);
        }
        QBuffer in;
        in.setData(bz);
        in.open(QIODevice::ReadOnly);
        ParallelExpander* d = nullptr;
        ParallelExpander expander(2, [&](const char*, std::size_t) { return batal ? (d->cancel(), true) : false; });
        d = &expander;
        QCOMPARE(expander.run(in), batal ? 2 : 1);
    }
}

QTEST_GUILESS_MAIN(TestBzip2Parallel)
#include "tst_bzip2parallel.moc"
