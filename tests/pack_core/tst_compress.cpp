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
QByteArray dataCampuran(int n)
{
    QByteArray b;
    b.reserve(n);
    QRandomGenerator acak(static_cast<quint32>(n));
    while (b.size() < n) {
        for (int i = 0; i < 700 && b.size() < n; ++i)
            b.append(char(acak.bounded(256)));
        b.append("Harga penawaran termasuk pajak; jumlah item 12;\n");
    }
    b.truncate(n);
    return b;
}

QByteArray jalankan(const QStringList& argumen, const QByteArray& masukan)
{
    QProcess p;
    p.start(QStringLiteral("bzip2"), argumen);
    p.write(masukan);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("bzip2 failed");
}

} // namespace

class TestCompress : public QObject {
    Q_OBJECT
private slots:
    void pulangPergi_data();
    void pulangPergi();
    void antarProgram();
    void masukanRusak_data();
    void masukanRusak();
    void pembatalan();
    void gagalTulis_data();
    void gagalTulis();

private:
    TestWorkspace m_ws;
};

void TestCompress::pulangPergi_data()
{
    QTest::addColumn<int>("ukuran");
    for (int n : { 0, 1, 2047, 2048, 2049, 4999, 5000, 5001, 300000 })
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

void TestCompress::pulangPergi()
{
    QFETCH(int, ukuran);
    const QByteArray asli = dataCampuran(ukuran);
    const QString masuk = m_ws.writeFile(QStringLiteral("in.gbg"), asli);
    QueltoCompress k;
    QSignalSpy progres(&k, &QueltoCompress::progressCompress);
    QVERIFY(k.compress(masuk, m_ws.filePath(QStringLiteral("in.bz")), 9));
    QCOMPARE(k.lastError, 0);
    if (ukuran > 0) {
        QCOMPARE(progres.last().at(0).toInt(), ukuran);
        QCOMPARE(progres.last().at(1).toInt(), ukuran);
    }
    QVERIFY(k.decompress(m_ws.filePath(QStringLiteral("in.bz")), m_ws.filePath(QStringLiteral("out.gbg"))));
    QCOMPARE(m_ws.readFile(QStringLiteral("out.gbg")), asli);
}

void TestCompress::antarProgram()
{
    if (QStandardPaths::findExecutable(QStringLiteral("bzip2")).isEmpty())
        QSKIP("the bzip2 program is not installed");
    const QByteArray asli = dataCampuran(400000);
    QueltoCompress k;
    // Ours -> bzip2 -d
    QVERIFY(k.compress(m_ws.writeFile(QStringLiteral("a"), asli), m_ws.filePath(QStringLiteral("a.bz")), 9));
    QCOMPARE(jalankan({ QStringLiteral("-dc") }, m_ws.readFile(QStringLiteral("a.bz"))), asli);
    // bzip2 -9 -> ours; bytes after the end of the stream are ignored.
    const QByteArray dariBzip2 = jalankan({ QStringLiteral("-9c") }, asli);
    m_ws.writeFile(QStringLiteral("b.bz"), dariBzip2 + "trailing bytes");
    QVERIFY(k.decompress(m_ws.filePath(QStringLiteral("b.bz")), m_ws.filePath(QStringLiteral("b"))));
    QCOMPARE(m_ws.readFile(QStringLiteral("b")), asli);
    // Empty input makes a minimal stream that bzip2 accepts.
    QVERIFY(k.compress(m_ws.writeFile(QStringLiteral("e"), QByteArray()), m_ws.filePath(QStringLiteral("e.bz")), 9));
    QCOMPARE(jalankan({ QStringLiteral("-dc") }, m_ws.readFile(QStringLiteral("e.bz"))), QByteArray());
}

void TestCompress::masukanRusak_data()
{
    QTest::addColumn<QByteArray>("masukan");
    QTest::addColumn<int>("kode");
    QueltoCompress k;
    const QByteArray asli = dataCampuran(200000);
    TestWorkspace ws;
    QVERIFY(k.compress(ws.writeFile(QStringLiteral("x"), asli), ws.filePath(QStringLiteral("x.bz")), 9));
    const QByteArray bz = ws.readFile(QStringLiteral("x.bz"));
    for (int potong : { 0, 3, 4, 10, 100, bz.size() / 2, bz.size() - 1 })
        QTest::newRow(qPrintable(QStringLiteral("cut at %1").arg(potong))) << bz.left(potong) << -7;
    QTest::newRow("not bzip2") << QByteArray("#GBG#\x03\x00# this is no bzip2 data at all") << -5;
    QByteArray rusak = bz;
    rusak[bz.size() / 2] = char(rusak.at(bz.size() / 2) ^ 0x10);
    QTest::newRow("bit flip") << rusak << -4;
}

void TestCompress::masukanRusak()
{
    QFETCH(QByteArray, masukan);
    QFETCH(int, kode);
    QueltoCompress k;
    QVERIFY(!k.decompress(m_ws.writeFile(QStringLiteral("r.bz"), masukan), m_ws.filePath(QStringLiteral("r"))));
    QCOMPARE(k.lastError, kode);
    // Whatever was expanded before the damage is a prefix of the original.
    const QByteArray keluar = m_ws.readFile(QStringLiteral("r"));
    QVERIFY(dataCampuran(200000).startsWith(keluar) || kode == -4);
}

void TestCompress::pembatalan()
{
    const QString masuk = m_ws.writeFile(QStringLiteral("c"), dataCampuran(1000000));
    for (bool kompres : { true, false }) {
        QueltoCompress k;
        connect(&k, &QueltoCompress::progressCompress, &k, [&k](int sekarang, int) {
            if (sekarang > 100000)
                k.batalkan();
        });
        const QString keluar = m_ws.filePath(kompres ? QStringLiteral("c.bz") : QStringLiteral("c.out"));
        if (kompres) {
            QVERIFY(!k.compress(masuk, keluar, 9));
        } else {
            QueltoCompress persiapan;
            QVERIFY(persiapan.compress(masuk, m_ws.filePath(QStringLiteral("c2.bz")), 1));
            QVERIFY(!k.decompress(m_ws.filePath(QStringLiteral("c2.bz")), keluar));
        }
        QCOMPARE(k.lastError, 2);
        QVERIFY(!QFile::exists(keluar));
    }
}

void TestCompress::gagalTulis_data()
{
    QTest::addColumn<bool>("kompres");
    QTest::newRow("compress") << true;
    QTest::newRow("decompress") << false;
}

// A disk that fills up while writing is a failure, never a short file reported as success.
void TestCompress::gagalTulis()
{
    QFETCH(bool, kompres);
    const QByteArray asli = dataCampuran(600000);
    const QString masuk = m_ws.writeFile(QStringLiteral("f"), asli);
    QueltoCompress k;
    QVERIFY(k.compress(masuk, m_ws.filePath(QStringLiteral("f.bz")), 9));
    bool ok;
    {
        BatasUkuranBerkas batas(100000);
        ok = (kompres ? k.compress(masuk, m_ws.filePath(QStringLiteral("g.bz")), 9)
                      : k.decompress(m_ws.filePath(QStringLiteral("f.bz")), m_ws.filePath(QStringLiteral("g"))))
                 .isOk();
    }
    QVERIFY(!ok);
    QCOMPARE(k.lastError, 1);
}

QTEST_GUILESS_MAIN(TestCompress)
#include "tst_compress.moc"
