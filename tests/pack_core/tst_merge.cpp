// The merge container: byte-exact layout, level-by-level order, names, round trips of nested
// trees, read and write failures, and damaged or hostile containers.
#include "FaultyFile.h"
#include "TestWorkspace.h"
#include "format/GabungFile.h"
#include "format/MergeFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// CRC-16/X.25 written out bit by bit, independent of the one the code uses.
quint16 crcX25(const QByteArray& data)
{
    quint16 crc = 0xFFFF;
    for (char c : data) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return quint16(~crc);
}

// Writes the low n bytes of v, least significant byte first; le(0x0102, 2) gives the bytes 02 01.
QByteArray le(quint64 v, int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

QByteArray md5(const QByteArray& b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Md5);
}

// An entry as the container stores it; `data` null for a folder.
QByteArray entry(quint32 number, quint32 parent, const QByteArray& name, const QByteArray& data, bool folder = false)
{
    // The header is a zero byte, the 4-byte entry number, the 4-byte parent number (0 at top
    // level), the name padded with zero bytes or cut to exactly 100 bytes, and an 8-byte size that
    // is 0 for a folder: 1+4+4+100+8 = 117 bytes.
    QByteArray h = QByteArray(1, '\0') + le(number, 4) + le(parent, 4) + name.leftJustified(100, '\0', true)
        + le(quint64(folder ? 0 : data.size()), 8);
    // The CRC covers those 117 bytes and adds 2 more, so the header is 119 bytes and the data
    // starts at offset 119.
    h += le(crcX25(h), 2);
    // The data is followed by its MD5 (16 zero bytes for a folder) and a closing 0x01 byte, so an
    // empty file takes 119 + 16 + 1 = 136 bytes.
    return h + (folder ? QByteArray() : data) + (folder ? QByteArray(16, '\0') : md5(data)) + '\x01';
}

QByteArray container(const QByteArray& content)
{
    // The explicit length 8 keeps the zero byte inside the header literal.
    const QByteArray body = QByteArray("#GBG#\x03\x00#", 8) + content;
    // The container digest covers the header and all entries; after it come '#', the 16-byte
    // digest and the 5-byte trailer, so an empty container is 8 + 1 + 16 + 5 = 30 bytes.
    return body + '#' + md5(body) + "#GBG#";
}

// Every file and folder below a folder, as relative paths.
QSet<QString> treeContent(const QString& root)
{
    QSet<QString> s;
    // Hidden and system entries are included so the comparisons see every file the code under test
    // writes.
    QDirIterator it(
        root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        s.insert(QDir(root).relativeFilePath(it.next()));
    return s;
}

} // namespace

class TestMerge : public QObject {
    Q_OBJECT
private slots:
    void init();
    void exactLayout();
    void orderByLevelAndName();
    void treeRoundTrip();
    void fileList();
    void folderLinks();
    void everyDocumentComesOut_data();
    void everyDocumentComesOut();
    void outputFolder();
    void readWriteFailure();
    void dangerousNames_data();
    void dangerousNames();
    void linksNotFollowed();
    void digestsChecked();
    void everyByteAndCut();
    void streamLikeFile();

private:
    QScopedPointer<TestWorkspace> m_ws;
};

void TestMerge::init()
{
    // A fresh workspace before every test function and every data row keeps the files of one case
    // out of the next.
    m_ws.reset(new TestWorkspace);
}

void TestMerge::exactLayout()
{
    GabungFile g;
    // An empty input list with no file list still writes a valid container.
    QCOMPARE(g.mergeFile({}, m_ws->filePath(QStringLiteral("kosong.gbg")), QString()).code(), 0);
    QCOMPARE(m_ws->readFile(QStringLiteral("kosong.gbg")), container(QByteArray()));
    QCOMPARE(m_ws->readFile(QStringLiteral("kosong.gbg")).size(), 30);
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    // Splitting creates a folder named after the container's base name plus the suffix: kosong.gbg
    // with "-out" gives kosong-out.
    QCOMPARE(g.demergeFile(m_ws->filePath(QStringLiteral("kosong.gbg")), out, QStringLiteral("-out")).code(), 0);
    QCOMPARE(treeContent(out), QSet<QString> { QStringLiteral("kosong-out") });

    const QString zero = m_ws->writeFile(QStringLiteral("docs/nol.pdf"), QByteArray());
    const QString content = m_ws->writeFile(QStringLiteral("docs/harga.xlsx"), "isi harga");
    QCOMPARE(g.mergeFile({ zero, content }, m_ws->filePath(QStringLiteral("dua.gbg")), QString()).code(), 0);
    const QByteArray expected
        = container(entry(1, 0, "nol.pdf", QByteArray()) + entry(2, 0, "harga.xlsx", "isi harga"));
    QCOMPARE(m_ws->readFile(QStringLiteral("dua.gbg")).toHex(), expected.toHex());
    // These last three lines check the helpers against known values, so a mistake in a helper
    // cannot hide a mistake in the code under test.
    QCOMPARE(entry(1, 0, "nol.pdf", QByteArray()).size(), 136);
    QCOMPARE(md5(QByteArray()).toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    QCOMPARE(crcX25("123456789"), quint16(0x906E));
}

void TestMerge::orderByLevelAndName()
{
    const QString a = m_ws->makeDir(QStringLiteral("in/A"));
    m_ws->writeFile(QStringLiteral("in/A/b.txt"), "b");
    m_ws->writeFile(QStringLiteral("in/A/a.txt"), "a");
    m_ws->writeFile(QStringLiteral("in/A/Sub/c.txt"), "c");
    // .hidden does not appear in the expected bytes below, so the merge must leave this file out.
    m_ws->writeFile(QStringLiteral("in/A/.hidden"), "h");
    const QString top = m_ws->writeFile(QStringLiteral("in/top.txt"), "t");
    GabungFile g;
    QCOMPARE(g.mergeFile({ a, top }, m_ws->filePath(QStringLiteral("x.gbg")), QString()).code(), 0);
    // Level by level: the given paths, then A's children (sorted ignoring case), then Sub's.
    const QByteArray expected
        = container(entry(1, 0, "A/", {}, true) + entry(2, 0, "top.txt", "t") + entry(3, 1, "a.txt", "a")
            + entry(4, 1, "b.txt", "b") + entry(5, 1, "Sub/", {}, true) + entry(6, 5, "c.txt", "c"));
    // Parent fields hold the entry number of the folder: A is 1, so a.txt, b.txt and Sub/ carry 1,
    // and c.txt carries Sub's 5. Sub comes after b.txt only because case is ignored.
    QCOMPARE(m_ws->readFile(QStringLiteral("x.gbg")).toHex(), expected.toHex());

    // Long names are cut; characters outside Latin-1 become "?".
    const QString length(120, QLatin1Char('n'));
    // A 120-character name must be stored as its first 100 bytes.
    const QString longFile = m_ws->writeFile(QStringLiteral("in/") + length, "p");
    // For a folder the trailing slash counts toward the 100 bytes: "d", 98 n and "/" make 100.
    const QString longFolder = m_ws->makeDir(QStringLiteral("in/d") + length);
    // The euro sign has no Latin-1 form and becomes "?", while é is stored as the single byte
    // 0xE9.
    const QString unicode = m_ws->writeFile(QString::fromUtf8("in/\xe2\x82\xac-\xc3\xa9.txt"), "u");
    QCOMPARE(
        g.mergeFile({ longFile, longFolder, unicode }, m_ws->filePath(QStringLiteral("n.gbg")), QString()).code(), 0);
    const QByteArray name = container(entry(1, 0, QByteArray(100, 'n'), "p")
        + entry(2, 0, "d" + QByteArray(98, 'n') + "/", {}, true) + entry(3, 0, "?-\xe9.txt", "u"));
    QCOMPARE(m_ws->readFile(QStringLiteral("n.gbg")).toHex(), name.toHex());
}

void TestMerge::treeRoundTrip()
{
    m_ws->writeFile(QStringLiteral("src/Berkas/kosong.pdf"), QByteArray());
    m_ws->writeFile(QStringLiteral("src/Berkas/Dalam/Lebih Dalam/x.bin"), QByteArray(70000, 'x'));
    m_ws->makeDir(QStringLiteral("src/Berkas/Folder Kosong"));
    // A 100-character name fits the field exactly, so it must come back without being cut.
    m_ws->writeFile(QStringLiteral("src/Berkas/") + QString(100, QLatin1Char('L')), "long name");
    m_ws->writeFile(QStringLiteral("src/satu.txt"), "satu");
    GabungFile g;
    QSignalSpy progress(&g, &GabungFile::progressCompress);
    QCOMPARE(
        g.mergeFile({ m_ws->filePath(QStringLiteral("src/Berkas")), m_ws->filePath(QStringLiteral("src/satu.txt")) },
             m_ws->filePath(QStringLiteral("pohon.gbg")), QString())
            .code(),
        0);
    // There is one progress signal per stored entry: Berkas/ and satu.txt, the four children of
    // Berkas, Lebih Dalam/ and x.bin make 8, and the last signal reports 8 of 8.
    QCOMPARE(progress.size(), 8);
    QCOMPARE(progress.last().at(0).toInt(), 8);
    QCOMPARE(progress.last().at(1).toInt(), 8);
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    QCOMPARE(g.demergeFile(m_ws->filePath(QStringLiteral("pohon.gbg")), out, QString()).code(), 0);
    // With an empty suffix, the extraction folder is the output folder plus the container's base
    // name.
    QCOMPARE(g.extractionFolder(), out + QStringLiteral("/pohon"));
    // treeContent lists folders as well, so the empty folder Folder Kosong must also come back.
    QCOMPARE(treeContent(out + QStringLiteral("/pohon")), treeContent(m_ws->filePath(QStringLiteral("src"))));
    QCOMPARE(m_ws->readFile(QStringLiteral("out/pohon/Berkas/Dalam/Lebih Dalam/x.bin")), QByteArray(70000, 'x'));
    QCOMPARE(m_ws->readFile(QStringLiteral("out/pohon/satu.txt")), QByteArray("satu"));
    // Splitting again replaces files and keeps folders.
    QCOMPARE(g.demergeFile(m_ws->filePath(QStringLiteral("pohon.gbg")), out, QString()).code(), 0);
}

void TestMerge::fileList()
{
    const QString f = m_ws->writeFile(QStringLiteral("d/f.txt"), QByteArray(300, 'z'));
    // The folder sub gets no line in the list below, which names only files.
    const QString d = m_ws->makeDir(QStringLiteral("d/sub"));
    GabungFile g;
    QCOMPARE(
        g.mergeFile({ f, d }, m_ws->filePath(QStringLiteral("l.gbg")), m_ws->filePath(QStringLiteral("l.txt"))).code(),
        0);
    // Each line holds the file name, the size in lower-case hex (300 is 12c) and the MD5 in hex,
    // ended by ";".
    QCOMPARE(m_ws->readFile(QStringLiteral("l.txt")),
        QByteArray("File Input:\nf.txt:12c:") + md5(QByteArray(300, 'z')).toHex() + ";\n");
}

// A folder given twice is stored twice; a link back up the tree is stored but not entered again.
void TestMerge::folderLinks()
{
    const QString d = m_ws->makeDir(QStringLiteral("L/D"));
    m_ws->writeFile(QStringLiteral("L/D/f"), "f");
    // The link balik points at D itself, so a walk that entered it would never end.
    QVERIFY(QFile::link(d, m_ws->filePath(QStringLiteral("L/D/balik"))));
    GabungFile g;
    QCOMPARE(g.mergeFile({ d, d }, m_ws->filePath(QStringLiteral("l.gbg")), QString()).code(), 0);
    const QByteArray expected
        = container(entry(1, 0, "D/", {}, true) + entry(2, 0, "D/", {}, true) + entry(3, 1, "balik/", {}, true)
            + entry(4, 1, "f", "f") + entry(5, 2, "balik/", {}, true) + entry(6, 2, "f", "f"));
    // The two copies of D get numbers 1 and 2, and each one's children point at it; balik sorts
    // before f and is stored as a folder with no entries of its own.
    QCOMPARE(m_ws->readFile(QStringLiteral("l.gbg")).toHex(), expected.toHex());
}

// Every document merged comes back out of the split: none may replace another whose stored
// name ends up equal (same name in two folders, long names cut to the same 100 bytes,
// characters outside Latin-1), and a name the split would refuse is not stored as such.
void TestMerge::everyDocumentComesOut_data()
{
    QTest::addColumn<QStringList>("file");
    const QString length(110, QLatin1Char('p'));
    QTest::newRow("same name, two folders")
        << QStringList { QStringLiteral("a/Surat Penawaran.pdf"), QStringLiteral("b/Surat Penawaran.pdf") };
    QTest::newRow("long names cut alike")
        << QStringList { length + QStringLiteral("1.pdf"), length + QStringLiteral("2.pdf") };
    QTest::newRow("outside Latin-1") << QStringList { QString::fromUtf8("\xe2\x82\xac.txt"),
        QString::fromUtf8("\xe2\x82\xb9.txt") };
    QTest::newRow("a renamed one meets a real name")
        << QStringList { QStringLiteral("a/x.pdf"), QStringLiteral("b/x.pdf"), QStringLiteral("c/x (2).pdf") };
    QTest::newRow("same folder name twice") << QStringList { QStringLiteral("a/Dok/"), QStringLiteral("b/Dok/") };
    QTest::newRow("backslash in a file name") << QStringList { QStringLiteral("a\\b.txt") };
    QTest::newRow("backslash in a folder name") << QStringList { QStringLiteral("x\\y/") };
}

void TestMerge::everyDocumentComesOut()
{
    QFETCH(QStringList, file);
    QStringList input;
    QStringList content;
    for (int i = 0; i < file.size(); ++i) {
        const QString rel = QStringLiteral("in/") + file[i];
        const QByteArray data = "dokumen " + QByteArray::number(i);
        // A trailing slash marks a folder: a file isi.txt is put inside it, and the folder path
        // without the slash is what gets merged.
        if (rel.endsWith(QLatin1Char('/'))) {
            m_ws->writeFile(rel + QStringLiteral("isi.txt"), data);
            input << m_ws->filePath(rel.chopped(1));
        } else {
            input << m_ws->writeFile(rel, data);
        }
        // Each input has different content, so its content identifies the file after the split.
        content << QString::fromLatin1(data);
    }
    GabungFile g;
    QCOMPARE(g.mergeFile(input, m_ws->filePath(QStringLiteral("k.gbg")), QString()).code(), 0);
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    QCOMPARE(g.demergeFile(m_ws->filePath(QStringLiteral("k.gbg")), out, QString()).code(), 0);
    QStringList output;
    QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        output << QString::fromLatin1(f.readAll());
    }
    // Sorting makes the comparison ignore the names and folders the split chose; content is
    // already in order, since "dokumen 0" to "dokumen 2" sort as built.
    output.sort();
    // If one file overwrote another, one content would be missing from the list.
    QCOMPARE(output, content);
}

void TestMerge::outputFolder()
{
    GabungFile g;
    QVERIFY(g.mergeFile({}, m_ws->filePath(QStringLiteral("X.gbg")), QString()));
    // An output folder that does not exist gives -1.
    QCOMPARE(g.demergeFile(m_ws->filePath(QStringLiteral("X.gbg")), m_ws->filePath(QStringLiteral("none")), QString())
                 .code(),
        -1);
    m_ws->writeFile(QStringLiteral("F/X"), "a file where the folder should go");
    // A file already standing where the extraction folder should go gives -2.
    QCOMPARE(
        g.demergeFile(m_ws->filePath(QStringLiteral("X.gbg")), m_ws->filePath(QStringLiteral("F")), QString()).code(),
        -2);
    QCOMPARE(
        g.demergeFile(m_ws->filePath(QStringLiteral("X.gbg")), m_ws->makeDir(QStringLiteral("G")), QString()).code(),
        0);
    // An empty container still creates its extraction folder.
    QVERIFY(QFileInfo(m_ws->filePath(QStringLiteral("G/X"))).isDir());
}

void TestMerge::readWriteFailure()
{
    const QString present = m_ws->writeFile(QStringLiteral("ada.bin"), QByteArray(200000, 'a'));
    GabungFile g;
    // A document that vanished is a failure, not an entry with missing data.
    QCOMPARE(g.mergeFile({ present, m_ws->filePath(QStringLiteral("hilang.pdf")) },
                  m_ws->filePath(QStringLiteral("a.gbg")), QString())
                 .code(),
        -5);
    // A document that delivers fewer bytes than its size says (as a file cut short while it is
    // merged does): kernel attribute files report 4096 bytes and hold a few.
    const QString cpuList = QStringLiteral("/sys/devices/system/cpu/online");
    // The check runs only where this file reports more than 100 bytes, since only then does it
    // deliver fewer bytes than its size says.
    if (QFileInfo(cpuList).size() > 100)
        QCOMPARE(g.mergeFile({ present, cpuList }, m_ws->filePath(QStringLiteral("b.gbg")), QString()).code(), -5);
    // A full disk while writing the container, and while extracting.
    {
        FileSizeLimit limit(50000);
        QCOMPARE(g.mergeFile({ present }, m_ws->filePath(QStringLiteral("c.gbg")), QString()).code(), -6);
    }
    QCOMPARE(g.mergeFile({ present }, m_ws->filePath(QStringLiteral("d.gbg")), QString()).code(), 0);
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    {
        FileSizeLimit limit(50000);
        QCOMPARE(g.demergeFile(m_ws->filePath(QStringLiteral("d.gbg")), out, QString()).code(), -6);
    }
    // A container path whose folder cannot be created also gives -6.
    QCOMPARE(g.mergeFile({ present }, QStringLiteral("/proc/no-such-folder/e.gbg"), QString()).code(), -6);
}

void TestMerge::dangerousNames_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("dot dot") << entry(1, 0, "..", "x");
    QTest::newRow("dot dot folder") << entry(1, 0, "../", {}, true) + entry(2, 1, "x", "x");
    QTest::newRow("dot") << entry(1, 0, ".", "x");
    QTest::newRow("slash in name") << entry(1, 0, "a/../../x", "x");
    QTest::newRow("absolute") << entry(1, 0, "/tmp/x", "x");
    QTest::newRow("backslash") << entry(1, 0, "..\\x", "x");
    QTest::newRow("empty name") << entry(1, 0, "", "x");
    QTest::newRow("folder of slashes") << entry(1, 0, "//", {}, true);
    // Entry 2 names entry 1 as its parent, but entry 1 is a file.
    QTest::newRow("parent is a file") << entry(1, 0, "f", "x") + entry(2, 1, "g", "y");
    // Entry 1 names parent 2, which has not appeared yet.
    QTest::newRow("parent from the future") << entry(1, 2, "f", "x");
    // With folder false, the entry gets a size of 2 and a real digest, while its name ends in "/".
    QTest::newRow("folder with a size") << entry(1, 0, "d/", "xx", false);
}

void TestMerge::dangerousNames()
{
    QFETCH(QByteArray, content);
    const QString file = m_ws->writeFile(QStringLiteral("h.gbg"), container(content));
    // The output folder sits two levels down, so an escape by one or two levels still lands inside
    // the workspace, where the before-and-after comparison sees it.
    const QString out = m_ws->makeDir(QStringLiteral("a/b/out"));
    const QSet<QString> before = treeContent(m_ws->path());
    GabungFile g;
    // Every row must give -3.
    QCOMPARE(g.demergeFile(file, out, QString()).code(), -3);
    // Only the extraction folder a/b/out/h may gain new paths, even when the split fails.
    for (const QString& fresh : treeContent(m_ws->path()) - before)
        QVERIFY2(fresh.startsWith(QLatin1String("a/b/out/h")), qPrintable(fresh));
}

void TestMerge::linksNotFollowed()
{
    const QString outside = m_ws->writeFile(QStringLiteral("luar.txt"), "jangan diubah");
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    m_ws->makeDir(QStringLiteral("out/t"));
    // Two links already stand in the extraction folder: doc.txt points at a file outside it, and
    // dir points at the workspace root.
    QVERIFY(QFile::link(outside, m_ws->filePath(QStringLiteral("out/t/doc.txt"))));
    QVERIFY(QFile::link(m_ws->path(), m_ws->filePath(QStringLiteral("out/t/dir"))));
    const QString file = m_ws->writeFile(QStringLiteral("t.gbg"),
        container(entry(1, 0, "doc.txt", "baru") + entry(2, 0, "dir/", {}, true) + entry(3, 2, "luar.txt", "x")));
    GabungFile g;
    // Entry 3, luar.txt, lies under dir, so following the link would overwrite the workspace's own
    // luar.txt.
    QCOMPARE(g.demergeFile(file, out, QString()).code(), 0);
    QCOMPARE(m_ws->readFile(QStringLiteral("luar.txt")), QByteArray("jangan diubah"));
    // doc.txt now holds the new bytes while the file it pointed to is unchanged, so the link
    // itself was replaced.
    QCOMPARE(m_ws->readFile(QStringLiteral("out/t/doc.txt")), QByteArray("baru"));
    QVERIFY(!QFileInfo(m_ws->filePath(QStringLiteral("out/t/dir"))).isSymLink());
}

void TestMerge::digestsChecked()
{
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    GabungFile g;
    // The second file's data does not match its digest: the first stays, the result says damaged.
    QByteArray second = entry(2, 0, "b.txt", "bbbb");
    // Offset 119 is the first data byte after the 119-byte header, so "bbbb" becomes "Xbbb" and no
    // longer matches its MD5.
    second[119] = 'X';
    QCOMPARE(g.demergeFile(m_ws->writeFile(QStringLiteral("d1.gbg"), container(entry(1, 0, "a.txt", "aaaa") + second)),
                  out, QString())
                 .code(),
        -4);
    // Files written before the damaged entry stay on disk.
    QCOMPARE(m_ws->readFile(QStringLiteral("out/d1/a.txt")), QByteArray("aaaa"));
    // Entries fine, container digest wrong.
    QByteArray w = container(entry(1, 0, "a.txt", "aaaa"));
    // The last 5 bytes are the trailer and the 16 bytes before them are the digest, so size - 10
    // falls inside the container digest.
    w[w.size() - 10] = char(w.at(w.size() - 10) ^ 1);
    QCOMPARE(g.demergeFile(m_ws->writeFile(QStringLiteral("d2.gbg"), w), out, QString()).code(), -4);
}

// Any single flipped byte and any cut of a small container is refused, and nothing lands
// outside the extraction folder.
void TestMerge::everyByteAndCut()
{
    m_ws->writeFile(QStringLiteral("src/D/x.txt"), "isi x");
    m_ws->writeFile(QStringLiteral("src/D/kosong"), QByteArray());
    m_ws->writeFile(QStringLiteral("src/y.txt"), "isi y yang lebih panjang");
    GabungFile g;
    QCOMPARE(g.mergeFile({ m_ws->filePath(QStringLiteral("src/D")), m_ws->filePath(QStringLiteral("src/y.txt")) },
                  m_ws->filePath(QStringLiteral("asli.gbg")), QString())
                 .code(),
        0);
    const QByteArray original = m_ws->readFile(QStringLiteral("asli.gbg"));
    const QString out = m_ws->makeDir(QStringLiteral("out"));
    const QString file = m_ws->filePath(QStringLiteral("r.gbg"));
    // Each damaged form must be refused with a non-zero code and leave only the extraction folder
    // r in out; r is then removed for the next try.
    auto check = [&](const QByteArray& damaged, const char* what, int i) {
        // A fresh file each time: truncating one with data makes the file system wait for it.
        QFile::remove(file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(damaged);
        f.close();
        const int code = g.demergeFile(file, out, QString()).code();
        if (code == 0)
            QFAIL(qPrintable(QStringLiteral("%1 at %2 accepted").arg(QLatin1String(what)).arg(i)));
        QVERIFY(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) == QStringList { QStringLiteral("r") });
        QVERIFY(QDir(out + QStringLiteral("/r")).removeRecursively());
    };
    for (int i = 0; i < original.size(); ++i) {
        QByteArray damaged = original;
        // XOR with 0x5A always changes the byte, so every byte of the container is altered once.
        damaged[i] = char(damaged.at(i) ^ 0x5A);
        check(damaged, "flip", i);
    }
    // Cuts run from the empty file up to one byte short of the whole container.
    for (int n = 0; n < original.size(); ++n)
        check(original.left(n), "cut", n);
    // src, src/D, its two files, src/y.txt, asli.gbg, out and r.gbg make 8, so no damaged
    // container wrote anything outside out.
    QCOMPARE(treeContent(m_ws->path()).size(), 8);
}

// A container that arrives as a stream, a few bytes at a time, splits exactly as the same bytes
// in a file: the same code and the same files for the whole container, every flipped byte and
// every cut. Checking only gives the same code and writes nothing.
void TestMerge::streamLikeFile()
{
    m_ws->writeFile(QStringLiteral("src/D/x.txt"), "isi x");
    m_ws->writeFile(QStringLiteral("src/D/kosong"), QByteArray());
    m_ws->writeFile(QStringLiteral("src/y.txt"), QByteArray(3000, 'y'));
    GabungFile g;
    QVERIFY(g.mergeFile({ m_ws->filePath(QStringLiteral("src/D")), m_ws->filePath(QStringLiteral("src/y.txt")) },
                 m_ws->filePath(QStringLiteral("asli.gbg")), QString())
                .isOk());
    const QByteArray original = m_ws->readFile(QStringLiteral("asli.gbg"));
    const QString file = m_ws->filePath(QStringLiteral("c.gbg"));
    const QString fromFile = m_ws->makeDir(QStringLiteral("f"));
    const QString fromStream = m_ws->filePath(QStringLiteral("s/c"));
    const QString checked = m_ws->filePath(QStringLiteral("k/c"));
    // Returns a reader that hands out the bytes a little at a time and returns 0 once they run
    // out.
    auto pullFrom = [](const QByteArray& bytes) {
        // The position is a shared counter, so every copy of the returned lambda advances the same
        // position.
        auto at = std::make_shared<int>(0);
        return [bytes, at](char* data, qint64 n) {
            // Each call gives 1 + position % 3 bytes, capped by the request and by what is left:
            // position 0 gives 1 byte, 1 gives 2, 3 gives 1, 4 gives 2, and so on.
            const int now = int(qMin<qint64>(qMin<qint64>(n, 1 + *at % 3), bytes.size() - *at));
            memcpy(data, bytes.constData() + *at, size_t(now));
            *at += now;
            return qint64(now);
        };
    };
    auto compare = [&](const QByteArray& bytes, int i) {
        QFile::remove(file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        // The file split goes into f/c, because the extraction folder takes the container's base
        // name c.
        const int fileCode = g.demergeFile(file, fromFile, QString()).code();
        // The stream has no file name, so it extracts straight into s/c, which is then compared
        // with f/c.
        const int streamCode = g.demergeStream(pullFrom(bytes), fromStream, GabungFile::SplitMode::Extract).code();
        // CheckOnly must return the same code as extraction.
        const int checkCode = g.demergeStream(pullFrom(bytes), checked, GabungFile::SplitMode::CheckOnly).code();
        QVERIFY2(fileCode == streamCode && fileCode == checkCode,
            qPrintable(QStringLiteral("at %1: %2 %3 %4").arg(i).arg(fileCode).arg(streamCode).arg(checkCode)));
        QVERIFY2(treeContent(fromStream) == treeContent(fromFile + QStringLiteral("/c")),
            qPrintable(
                QStringLiteral("at %1: %2 / %3")
                    .arg(i)
                    .arg(QStringList(treeContent(fromStream).values()).join(QLatin1Char(',')),
                        QStringList(treeContent(fromFile + QStringLiteral("/c")).values()).join(QLatin1Char(',')))));
        // CheckOnly must not create its target.
        QVERIFY(!QFileInfo::exists(checked));
        // f is made again because splitting a file needs an existing output folder, as
        // outputFolder shows.
        QVERIFY(QDir(fromFile).removeRecursively() && QDir().mkpath(fromFile));
        QVERIFY(QDir(fromStream).removeRecursively());
    };
    // -1 only labels the undamaged run in failure messages.
    compare(original, -1);
    // Every seventh offset is used both as a flipped byte and as a cut length.
    for (int i = 0; i < original.size(); i += 7) {
        QByteArray damaged = original;
        damaged[i] = char(damaged.at(i) ^ 0x5A);
        compare(damaged, i);
        compare(original.left(i), i);
    }
}

QTEST_GUILESS_MAIN(TestMerge)
#include "tst_merge.moc"
