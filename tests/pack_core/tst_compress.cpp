// The compression stage: round trips, interoperability with the system's bzip2 both ways,
// truncated and foreign input, cancelling, and output that cannot be written.
#include "FaultyFile.h"
#include "TestWorkspace.h"
#include "pipeline/QueltoCompress.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Half random bytes, half repetitive text, like a real bid.
QByteArray mixedData(int n)
{
    QByteArray b;
    b.reserve(n);
    // Seeding from n makes the bytes depend only on n, so damagedInput can call mixedData(200000)
    // again and get the same bytes that were compressed.
    QRandomGenerator rng(static_cast<quint32>(n));
    while (b.size() < n) {
        // Up to 700 random bytes go in, then one line of text; the text may run past n, and the
        // truncate below cuts it back.
        for (int i = 0; i < 700 && b.size() < n; ++i)
            b.append(char(rng.bounded(256)));
        b.append("Harga penawaran termasuk pajak; jumlah item 12;\n");
    }
    // Example: n = 1 gives one random byte plus the 48-byte text line, then the truncate leaves
    // only the random byte.
    b.truncate(n);
    return b;
}

// Feeds input to the bzip2 program's standard input and returns its standard output; any non-zero
// exit returns the marker "bzip2 failed" instead, which never equals the expected data, so the
// comparison fails rather than passing.
QByteArray run(const QStringList& arguments, const QByteArray& input)
{
    QProcess p;
    p.start(QStringLiteral("bzip2"), arguments);
    p.write(input);
    // Closing the write channel ends bzip2's input; without it bzip2 would keep waiting for data
    // until the 60-second timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("bzip2 failed");
}

} // namespace

class TestCompress : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void acrossPrograms();
    void damagedInput_data();
    void damagedInput();
    void cancelling();
    void writeFailure_data();
    void writeFailure();

private:
    TestWorkspace m_ws;
};

void TestCompress::roundTrip_data()
{
    QTest::addColumn<int>("size");
    // The sizes cover empty and one-byte input, sizes on either side of 2048 and of 5000, and one
    // large input.
    for (int n : { 0, 1, 2047, 2048, 2049, 4999, 5000, 5001, 300000 })
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

void TestCompress::roundTrip()
{
    QFETCH(int, size);
    const QByteArray original = mixedData(size);
    const QString in = m_ws.writeFile(QStringLiteral("in.gbg"), original);
    QueltoCompress k;
    QSignalSpy progress(&k, &QueltoCompress::progressCompress);
    QVERIFY(k.compress(in, m_ws.filePath(QStringLiteral("in.bz")), 9));
    QCOMPARE(k.lastError, 0);
    // Empty input is exempt, so no progress signal is required for it; for any other size the last
    // signal must report both values equal to the whole input size.
    if (size > 0) {
        QCOMPARE(progress.last().at(0).toInt(), size);
        QCOMPARE(progress.last().at(1).toInt(), size);
    }
    QVERIFY(k.decompress(m_ws.filePath(QStringLiteral("in.bz")), m_ws.filePath(QStringLiteral("out.gbg"))));
    QCOMPARE(m_ws.readFile(QStringLiteral("out.gbg")), original);
}

void TestCompress::acrossPrograms()
{
    if (QStandardPaths::findExecutable(QStringLiteral("bzip2")).isEmpty())
        QSKIP("the bzip2 program is not installed");
    const QByteArray original = mixedData(400000);
    QueltoCompress k;
    // Ours -> bzip2 -d
    QVERIFY(k.compress(m_ws.writeFile(QStringLiteral("a"), original), m_ws.filePath(QStringLiteral("a.bz")), 9));
    QCOMPARE(run({ QStringLiteral("-dc") }, m_ws.readFile(QStringLiteral("a.bz"))), original);
    // bzip2 -9 -> ours; bytes after the end of the stream are ignored.
    const QByteArray fromBzip2 = run({ QStringLiteral("-9c") }, original);
    // The appended text comes after the end of bzip2's stream; decompress must stop at the end of
    // the stream and still succeed.
    m_ws.writeFile(QStringLiteral("b.bz"), fromBzip2 + "trailing bytes");
    QVERIFY(k.decompress(m_ws.filePath(QStringLiteral("b.bz")), m_ws.filePath(QStringLiteral("b"))));
    QCOMPARE(m_ws.readFile(QStringLiteral("b")), original);
    // Empty input makes a minimal stream that bzip2 accepts.
    QVERIFY(k.compress(m_ws.writeFile(QStringLiteral("e"), QByteArray()), m_ws.filePath(QStringLiteral("e.bz")), 9));
    QCOMPARE(run({ QStringLiteral("-dc") }, m_ws.readFile(QStringLiteral("e.bz"))), QByteArray());
}

void TestCompress::damagedInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    // The stream is made once, by a real compress call in a local workspace, so every row damages
    // the same valid data.
    QueltoCompress k;
    const QByteArray original = mixedData(200000);
    TestWorkspace ws;
    QVERIFY(k.compress(ws.writeFile(QStringLiteral("x"), original), ws.filePath(QStringLiteral("x.bz")), 9));
    const QByteArray bz = ws.readFile(QStringLiteral("x.bz"));
    // Every cut, from the empty stream up to one byte short of the whole stream, is expected to
    // give -7.
    for (int cut : { 0, 3, 4, 10, 100, bz.size() / 2, bz.size() - 1 })
        QTest::newRow(qPrintable(QStringLiteral("cut at %1").arg(cut))) << bz.left(cut) << -7;
    QTest::newRow("not bzip2") << QByteArray("#GBG#\x03\x00# this is no bzip2 data at all") << -5;
    QByteArray damaged = bz;
    // XOR with 0x10 flips one bit of the middle byte, and the row expects -4.
    damaged[bz.size() / 2] = char(damaged.at(bz.size() / 2) ^ 0x10);
    QTest::newRow("bit flip") << damaged << -4;
}

void TestCompress::damagedInput()
{
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QueltoCompress k;
    QVERIFY(!k.decompress(m_ws.writeFile(QStringLiteral("r.bz"), input), m_ws.filePath(QStringLiteral("r"))));
    QCOMPARE(k.lastError, code);
    // Whatever was expanded before the damage is a prefix of the original.
    const QByteArray out = m_ws.readFile(QStringLiteral("r"));
    // For the bit-flip row, bytes written before the damage was found need not match the original,
    // so only the other codes require the output to be a prefix.
    QVERIFY(mixedData(200000).startsWith(out) || code == -4);
}

void TestCompress::cancelling()
{
    const QString in = m_ws.writeFile(QStringLiteral("c"), mixedData(1000000));
    for (bool compressing : { true, false }) {
        QueltoCompress k;
        // The handler runs on every progress signal and calls batalkan once more than 100000 bytes
        // are done, well before the 1000000-byte input ends.
        connect(&k, &QueltoCompress::progressCompress, &k, [&k](int now, int) {
            if (now > 100000)
                k.batalkan();
        });
        const QString out = m_ws.filePath(compressing ? QStringLiteral("c.bz") : QStringLiteral("c.out"));
        if (compressing) {
            QVERIFY(!k.compress(in, out, 9));
        } else {
            // A separate QueltoCompress object makes the compressed file at level 1, so the cancel
            // handler connected to k does not fire while the file is prepared.
            QueltoCompress setup;
            QVERIFY(setup.compress(in, m_ws.filePath(QStringLiteral("c2.bz")), 1));
            QVERIFY(!k.decompress(m_ws.filePath(QStringLiteral("c2.bz")), out));
        }
        // A cancelled run must report 2 and leave no partial output file.
        QCOMPARE(k.lastError, 2);
        QVERIFY(!QFile::exists(out));
    }
}

void TestCompress::writeFailure_data()
{
    QTest::addColumn<bool>("compressing");
    QTest::newRow("compress") << true;
    QTest::newRow("decompress") << false;
}

// A disk that fills up while writing is a failure, never a short file reported as success.
void TestCompress::writeFailure()
{
    QFETCH(bool, compressing);
    const QByteArray original = mixedData(600000);
    const QString in = m_ws.writeFile(QStringLiteral("f"), original);
    QueltoCompress k;
    // This compress runs without a limit and creates f.bz, which the decompress row reads.
    QVERIFY(k.compress(in, m_ws.filePath(QStringLiteral("f.bz")), 9));
    bool ok;
    {
        // The limit object lives only inside these braces, so the compress before it runs without
        // the limit.
        FileSizeLimit limit(100000);
        ok = (compressing ? k.compress(in, m_ws.filePath(QStringLiteral("g.bz")), 9)
                          : k.decompress(m_ws.filePath(QStringLiteral("f.bz")), m_ws.filePath(QStringLiteral("g"))))
                 .isOk();
    }
    QVERIFY(!ok);
    // A failed write must set lastError to 1.
    QCOMPARE(k.lastError, 1);
}

QTEST_GUILESS_MAIN(TestCompress)
#include "tst_compress.moc"
