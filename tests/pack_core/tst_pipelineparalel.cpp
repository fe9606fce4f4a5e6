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

// The file names below `akar` (without the folder the pipeline adds) with their contents.
QMap<QString, QByteArray> isiPohon(const QString& akar)
{
    QMap<QString, QByteArray> m;
    QDirIterator it(akar, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        m.insert(it.fileName(), f.readAll());
    }
    return m;
}

} // namespace

class TestPipelineParalel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void samaDenganSatuThread_data();
    void samaDenganSatuThread();
    void rusakSamaHasilnya();

private:
    bool tutup(int thread, const QString& keluaran);
    bool buka(int thread, const QString& masukan, const QString& folder);

    TestWorkspace m_ws;
    QStringList m_berkas;
};

void TestPipelineParalel::initTestCase()
{
    // Several bzip2 blocks: text, random bytes and one long run.
    QByteArray teks;
    QRandomGenerator g(11);
    while (teks.size() < 2500000)
        teks += "baris " + QByteArray::number(g.bounded(100000)) + " harga satuan pekerjaan\n";
    QByteArray acak(1500000, Qt::Uninitialized);
    for (char& c : acak)
        c = char(g.bounded(256));
    m_berkas << m_ws.writeFile(QStringLiteral("bid/dokumen.txt"), teks)
             << m_ws.writeFile(QStringLiteral("bid/scan/halaman.pdf"), acak)
             << m_ws.writeFile(QStringLiteral("bid/kosong.bin"), QByteArray(3000000, '\0'));
}

bool TestPipelineParalel::tutup(int thread, const QString& keluaran)
{
    EnkripsiDuvez p;
    p.setFolderSementara(m_ws.makeDir(QStringLiteral("tmp")));
    p.setJumlahThread(thread);
    return p.tutupFile(m_berkas, m_ws.filePath(keluaran), kKunci).isOk();
}

bool TestPipelineParalel::buka(int thread, const QString& masukan, const QString& folder)
{
    EnkripsiDuvez p;
    p.setFolderSementara(m_ws.makeDir(QStringLiteral("tmp")));
    p.setJumlahThread(thread);
    QVector<int> progres;
    connect(&p, &EnkripsiDuvez::updateBar, &p, [&progres](int posisi, int) { progres << posisi; });
    const bool ok = p.bukaFile(QString(), m_ws.filePath(masukan), m_ws.makeDir(folder), QString(), kKunci).isOk();
    for (int i = 1; i < progres.size(); ++i)
        if (progres[i] < progres[i - 1])
            return false;
    return ok;
}

void TestPipelineParalel::samaDenganSatuThread_data()
{
    QTest::addColumn<int>("thread");
    QTest::newRow("2") << 2;
    QTest::newRow("5") << 5;
}

void TestPipelineParalel::samaDenganSatuThread()
{
    QFETCH(int, thread);
    QVERIFY(tutup(1, QStringLiteral("satu.enc")));
    QVERIFY(tutup(thread, QStringLiteral("banyak.enc")));
    QCOMPARE(m_ws.readFile(QStringLiteral("banyak.enc")), m_ws.readFile(QStringLiteral("satu.enc")));

    QVERIFY(buka(thread, QStringLiteral("satu.enc"), QStringLiteral("a")));
    QVERIFY(buka(1, QStringLiteral("banyak.enc"), QStringLiteral("b")));
    const auto asli = isiPohon(m_ws.filePath(QStringLiteral("bid")));
    QCOMPARE(isiPohon(m_ws.filePath(QStringLiteral("a"))), asli);
    QCOMPARE(isiPohon(m_ws.filePath(QStringLiteral("b"))), asli);
}

// A flipped byte in the middle, a cut to a whole number of blocks and a cut inside a block fail
// alike on one thread and on several.
void TestPipelineParalel::rusakSamaHasilnya()
{
    QVERIFY(tutup(2, QStringLiteral("x.enc")));
    const QByteArray utuh = m_ws.readFile(QStringLiteral("x.enc"));
    QByteArray terbalik = utuh;
    terbalik[utuh.size() / 2] = char(terbalik.at(utuh.size() / 2) ^ 1);
    for (const QByteArray& rusak : { terbalik, utuh.left(utuh.size() - 4096), utuh.left(utuh.size() - 5) }) {
        m_ws.writeFile(QStringLiteral("r.enc"), rusak);
        QCOMPARE(buka(3, QStringLiteral("r.enc"), QStringLiteral("r3")),
            buka(1, QStringLiteral("r.enc"), QStringLiteral("r1")));
        QCOMPARE(isiPohon(m_ws.filePath(QStringLiteral("r3"))), isiPohon(m_ws.filePath(QStringLiteral("r1"))));
    }
}

QTEST_GUILESS_MAIN(TestPipelineParalel)
#include "tst_pipelineparalel.moc"
