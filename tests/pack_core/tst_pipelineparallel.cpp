// The pipeline on several threads against the one-thread stages: the same sealed bytes under
// the same key, each opens what the other sealed, and damage gives the same outcome.
#include "TestWorkspace.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "ciphers/PabrikAlgoritma.h"
#include "ciphers/Padding.h"
#include "pipeline/ByteQueue.h"
#include "pipeline/CbcReadView.h"
#include "pipeline/EnkripsiDuvez.h"

#include <QBuffer>
#include <QScopedPointer>

#include <thread>

#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QtTest>

namespace {

const QByteArray kKunci = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");

// The file names below `root` (without the folder the pipeline adds) with their contents.
QMap<QString, QByteArray> treeContent(const QString& root)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        m.insert(it.fileName(), f.readAll());
    }
    return m;
}

} // namespace

class TestPipelineParallel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsOneThread_data();
    void sameAsOneThread();
    void damagedSameResult();
    void streamedOpening();
    void readViewInPlace_data();
    void readViewInPlace();
    void readViewRefusals();
    void queueCarriesEverything();

private:
    bool sealer(int thread, const QString& output);
    bool opener(int thread, const QString& input, const QString& folder);

    TestWorkspace m_ws;
    QStringList m_files;
};

void TestPipelineParallel::initTestCase()
{
    // Several bzip2 blocks: text, random bytes and one long run.
    QByteArray text;
    QRandomGenerator g(11);
    // Room first: an appended string builder reserves the exact new size each time.
    text.reserve(2500064);
    while (text.size() < 2500000)
        text += "baris " + QByteArray::number(g.bounded(100000)) + " harga satuan pekerjaan\n";
    QByteArray randomBytes(1500000, Qt::Uninitialized);
    for (char& c : randomBytes)
        c = char(g.bounded(256));
    m_files << m_ws.writeFile(QStringLiteral("bid/dokumen.txt"), text)
            << m_ws.writeFile(QStringLiteral("bid/scan/halaman.pdf"), randomBytes)
            << m_ws.writeFile(QStringLiteral("bid/kosong.bin"), QByteArray(3000000, '\0'));
}

bool TestPipelineParallel::sealer(int thread, const QString& output)
{
    EnkripsiDuvez p;
    p.setTempFolder(m_ws.makeDir(QStringLiteral("tmp")));
    p.setThreadCount(thread);
    return p.tutupFile(m_files, m_ws.filePath(output), kKunci).isOk();
}

bool TestPipelineParallel::opener(int thread, const QString& input, const QString& folder)
{
    EnkripsiDuvez p;
    p.setTempFolder(m_ws.makeDir(QStringLiteral("tmp")));
    p.setThreadCount(thread);
    QVector<int> progress;
    connect(&p, &EnkripsiDuvez::updateBar, &p, [&progress](int posisi, int) { progress << posisi; });
    const bool ok = p.bukaFile(QString(), m_ws.filePath(input), m_ws.makeDir(folder), QString(), kKunci).isOk();
    for (int i = 1; i < progress.size(); ++i)
        if (progress[i] < progress[i - 1])
            return false;
    return ok;
}

void TestPipelineParallel::sameAsOneThread_data()
{
    QTest::addColumn<int>("thread");
    QTest::newRow("2") << 2;
    QTest::newRow("5") << 5;
}

void TestPipelineParallel::sameAsOneThread()
{
    QFETCH(int, thread);
    QVERIFY(sealer(1, QStringLiteral("satu.enc")));
    QVERIFY(sealer(thread, QStringLiteral("banyak.enc")));
    QCOMPARE(m_ws.readFile(QStringLiteral("banyak.enc")), m_ws.readFile(QStringLiteral("satu.enc")));

    QVERIFY(opener(thread, QStringLiteral("satu.enc"), QStringLiteral("a")));
    QVERIFY(opener(1, QStringLiteral("banyak.enc"), QStringLiteral("b")));
    const auto original = treeContent(m_ws.filePath(QStringLiteral("bid")));
    QCOMPARE(treeContent(m_ws.filePath(QStringLiteral("a"))), original);
    QCOMPARE(treeContent(m_ws.filePath(QStringLiteral("b"))), original);
}

// A flipped byte in the middle, a cut to a whole number of blocks and a cut inside a block fail
// alike on one thread and on several.
void TestPipelineParallel::damagedSameResult()
{
    QVERIFY(sealer(2, QStringLiteral("x.enc")));
    const QByteArray whole = m_ws.readFile(QStringLiteral("x.enc"));
    QByteArray reversed = whole;
    reversed[whole.size() / 2] = char(reversed.at(whole.size() / 2) ^ 1);
    for (const QByteArray& damaged : { reversed, whole.left(whole.size() - 4096), whole.left(whole.size() - 5) }) {
        m_ws.writeFile(QStringLiteral("r.enc"), damaged);
        QCOMPARE(opener(3, QStringLiteral("r.enc"), QStringLiteral("r3")),
            opener(1, QStringLiteral("r.enc"), QStringLiteral("r1")));
        // Opening in place keeps the documents that came whole before the damage; the
        // one-thread stages stop before splitting. Nothing left is ever a damaged document.
        const QMap<QString, QByteArray> bid = treeContent(m_ws.filePath(QStringLiteral("bid")));
        for (const QString& stage : { QStringLiteral("r3"), QStringLiteral("r1") }) {
            const QMap<QString, QByteArray> left = treeContent(m_ws.filePath(stage));
            for (auto it = left.cbegin(); it != left.cend(); ++it)
                QVERIFY2(bid.value(it.key()) == it.value(), qPrintable(stage + QLatin1Char('/') + it.key()));
        }
    }
}

// A category opened in place (here the whole sealed file is the span) gives the documents;
// checking only writes nothing; damage fails it as it fails the file-by-file opening; a cancel
// stops it.
void TestPipelineParallel::streamedOpening()
{
    QVERIFY(sealer(2, QStringLiteral("s.enc")));
    const QString sealed = m_ws.filePath(QStringLiteral("s.enc"));
    const qint64 size = QFileInfo(sealed).size();
    EnkripsiDuvez p;
    p.setThreadCount(2);
    QVERIFY(p.openFromPackage(sealed, 0, size, m_ws.filePath(QStringLiteral("so/s")), kKunci, true).isOk());
    QCOMPARE(treeContent(m_ws.filePath(QStringLiteral("so/s"))), treeContent(m_ws.filePath(QStringLiteral("bid"))));
    QVERIFY(p.openFromPackage(sealed, 0, size, m_ws.filePath(QStringLiteral("sc/s")), kKunci, false).isOk());
    QVERIFY(!QFileInfo::exists(m_ws.filePath(QStringLiteral("sc"))));

    QByteArray damaged = m_ws.readFile(QStringLiteral("s.enc"));
    damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 4);
    const QString bad = m_ws.writeFile(QStringLiteral("d.enc"), damaged);
    QVERIFY(!p.openFromPackage(bad, 0, size, m_ws.filePath(QStringLiteral("sd/d")), kKunci, true).isOk());
    QVERIFY(!opener(1, QStringLiteral("d.enc"), QStringLiteral("sd1")));

    connect(&p, &EnkripsiDuvez::updateBar, &p, [&p](int posisi, int) {
        if (posisi >= 20)
            emit p.dibatalkan();
    });
    const PackResult cancelled
        = p.openFromPackage(sealed, 0, size, m_ws.filePath(QStringLiteral("sx/s")), kKunci, true);
    QCOMPARE(cancelled.reason(), QStringLiteral("cancelled"));
}

namespace {

ModeAlgoritmaBC* pipelineMode()
{
    return buatMode(IdMode::CBC, IdAlgoritma::AM4, SkemaPadding::Pkcs7);
}

// The plaintext encrypted as sealing does, placed inside other bytes as in a package.
QByteArray sealedSpan(const QByteArray& plain)
{
    QScopedPointer<ModeAlgoritmaBC> mode(pipelineMode());
    QByteArray iv(16, EnkripsiDuvez::kIvByte);
    QByteArray cipher;
    if (mode->siapkan(kKunci, &iv) != 0 || mode->akhirTutup(plain, &cipher) != 0)
        return QByteArray();
    return QByteArray(100, 'h') + cipher + QByteArray(20, 't');
}

QByteArray plainOf(int size)
{
    QByteArray plain(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        plain[i] = char(i * 7 + i / 251);
    return plain;
}

} // namespace

// Reads in place at any position give the plaintext: inside the first block, across pieces,
// into and inside the last piece (which carries the padding), past the end, and large reads
// decrypted in segments side by side.
void TestPipelineParallel::readViewInPlace_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("threads");
    QTest::newRow("one short block") << 5 << 0 << 100 << 1;
    QTest::newRow("exactly one piece") << 1024 << 3 << 1021 << 1;
    QTest::newRow("first block") << 5000 << 0 << 7 << 1;
    QTest::newRow("across pieces") << 5000 << 1020 << 40 << 1;
    QTest::newRow("into the last piece") << 5000 << 4000 << 1000 << 1;
    QTest::newRow("inside the last piece") << 5000 << 4100 << 9 << 1;
    QTest::newRow("whole, block multiple") << 4096 << 0 << 5000 << 1;
    QTest::newRow("past the end") << 5000 << 4990 << 100 << 1;
    // Reads large enough to be cut into segments decrypted side by side.
    QTest::newRow("segments, ragged ends") << 700000 << 70001 << 400003 << 5;
    QTest::newRow("segments, from the start") << 300000 << 0 << 262144 << 4;
    QTest::newRow("segments, into the last piece") << 500000 << 99999 << 500000 << 4;
}

void TestPipelineParallel::readViewInPlace()
{
    QFETCH(int, size);
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(int, threads);
    const QByteArray plain = plainOf(size);
    QByteArray file = sealedSpan(plain);
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    CbcReadView view(buffer, 100, file.size() - 120, kKunci, EnkripsiDuvez::kIvByte, pipelineMode, 1024);
    view.setThreadCount(threads);
    QCOMPARE(view.openView(), int(CbcReadView::Success));
    QCOMPARE(view.size(), qint64(size));
    QVERIFY(view.seek(position));
    QVERIFY(view.read(length) == plain.mid(position, length));
    QVERIFY(view.seek(0));
    QVERIFY(view.readAll() == plain);
}

// A span whose end does not unpad, whose length is not whole blocks, or a key the cipher
// refuses, is refused when the view opens, before anything is read.
void TestPipelineParallel::readViewRefusals()
{
    QByteArray file = sealedSpan(plainOf(3000));
    const qint64 span = file.size() - 120;
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    CbcReadView wrongKey(buffer, 100, span, QByteArray(16, 'k'), EnkripsiDuvez::kIvByte, pipelineMode, 1024);
    QCOMPARE(wrongKey.openView(), int(CbcReadView::PaddingRefused));
    CbcReadView shortKey(buffer, 100, span, QByteArray(3, 'k'), EnkripsiDuvez::kIvByte, pipelineMode, 1024);
    QCOMPARE(shortKey.openView(), int(CbcReadView::KeyRefused));
    CbcReadView ragged(buffer, 100, span - 5, kKunci, EnkripsiDuvez::kIvByte, pipelineMode, 1024);
    QCOMPARE(ragged.openView(), int(CbcReadView::BadLength));
    CbcReadView pastTheFile(buffer, 100, span + 32, kKunci, EnkripsiDuvez::kIvByte, pipelineMode, 1024);
    QCOMPARE(pastTheFile.openView(), int(CbcReadView::ReadFailed));
}

// A small queue carries a large stream whole and in order; a reader that stops releases a
// writer waiting for room.
void TestPipelineParallel::queueCarriesEverything()
{
    const QByteArray data = plainOf(1 << 20);
    ByteQueue queue(1000);
    QByteArray received;
    std::thread reader([&] {
        char piece[777];
        while (const std::size_t n = queue.pull(piece, sizeof piece))
            received.append(piece, int(n));
    });
    for (int at = 0; at < data.size(); at += 4096)
        QVERIFY(queue.push(data.constData() + at, std::size_t(qMin(4096, data.size() - at))));
    queue.close(true);
    reader.join();
    QCOMPARE(received, data);
    QVERIFY(queue.complete());

    ByteQueue stopped(16);
    std::thread quitter([&] {
        char piece[4];
        stopped.pull(piece, sizeof piece);
        stopped.stopReading();
    });
    QVERIFY(!stopped.push(data.constData(), 4096));
    quitter.join();
}

QTEST_GUILESS_MAIN(TestPipelineParallel)
#include "tst_pipelineparallel.moc"
