// The pipeline on several threads against the one-thread stages: the same sealed bytes under
// the same key, each opens what the other sealed, and damage gives the same outcome.
#include "TestWorkspace.h"
#include "pipeline/EnkripsiDuvez.h"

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
        QCOMPARE(treeContent(m_ws.filePath(QStringLiteral("r3"))), treeContent(m_ws.filePath(QStringLiteral("r1"))));
    }
}

QTEST_GUILESS_MAIN(TestPipelineParallel)
#include "tst_pipelineparallel.moc"
