/*
 * Tests the package format from both sides: varint encoding, reading a hand-built fixture, and
 * decoding writer output element by element. Also covers streamed versus file-sourced categories,
 * refusals by the writer, reader result codes for damaged files, and detection of every truncation
 * and byte flip. The anonymous-namespace helpers build packages with PaketRHSWriter inside a
 * TestWorkspace. Each test then calls PaketRHSReader::readHeader, which must return 0 before
 * PaketRHSData can use that reader to locate, verify or extract categories.
 */
#include "ByteReader.h"
#include "PaketRHSData.h"
#include "PaketRHSElement.h"
#include "PaketRHSReader.h"
#include "PaketRHSWriter.h"
#include "TestWorkspace.h"

#include <QCryptographicHash>
#include <QtTest>

using Odb2DataSpace::DataAsVariant;

namespace {

QString fixture(const char* name)
{
    // The directory macro and the literal join at compile time, so the result is one string
    // literal.
    return QStringLiteral(QUELTO_TEST_DATA_DIR "/packages/") + QLatin1String(name);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An unopenable file yields an empty array, which the callers treat like any other bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hands a category's bytes to the writer's sink a few at a time, as the sealing pipeline does.
PackResult streamInPieces(const QByteArray& bytes, const PaketRHSWriter::CategorySink& sink)
{
    // Pieces of three bytes: ten bytes go out as 3, 3, 3 and 1. The first failing piece stops the
    // loop and its result is passed back.
    for (int at = 0; at < bytes.size(); at += 3) {
        const PackResult written = sink(bytes.constData() + at, qMin(3, bytes.size() - at));
        if (!written)
            return written;
    }
    return PackResult::success();
}

// Selects whether writePackage feeds each category through addFileCategory or through
// addStreamedCategory.
enum class Source { Files, Streams };

// Seals nothing: writes a package from plain bytes standing in for encrypted categories, taken
// from files or streamed in. Streaming, a failing category follows each one and must leave no
// trace.
QString writePackage(const TestWorkspace& ws, const QList<QPair<QString, QByteArray>>& categories,
    const QString& name = QStringLiteral("out.rhs"), const QString& company = QStringLiteral("PT Contoh"),
    Source source = Source::Files)
{
    PaketRHSWriter writer(ws.path());
    for (const auto& c : categories) {
        const QString encName = c.first + QStringLiteral(".enc");
        if (source == Source::Streams) {
            if (!writer.addStreamedCategory(c.first, encName,
                    [&c](const PaketRHSWriter::CategorySink& sink) { return streamInPieces(c.second, sink); }))
                return QString();
            // The 15-byte text goes out in five pieces before the callback reports code 77. If the
            // sink itself fails, that result is returned instead, and the code check below then
            // makes the helper return an empty path.
            const PackResult failed = writer.addStreamedCategory(
                QStringLiteral("Gagal"), QStringLiteral("Gagal.enc"), [](const PaketRHSWriter::CategorySink& sink) {
                    const PackResult half = streamInPieces("half a category", sink);
                    return half ? PackResult::failure(77, QStringLiteral("stopped")) : half;
                });
            // A streamed category has nothing on disk to write or register, so the file branch is
            // skipped.
            if (failed.code() != 77)
                return QString();
            continue;
        }
        // The category bytes are written into the workspace under the .enc name and then
        // registered from there.
        ws.writeFile(encName, c.second);
        if (!writer.addFileCategory(c.first, encName, ws.path()))
            return QString();
    }
    writer.addSymmetricKey(QStringLiteral("V1JBUFBFRC1LRVk="));
    // setSender returns 0 when it accepts the sender; writerRefusals shows that a 511-byte third
    // argument gets 1.
    if (writer.setSender(company, QStringLiteral("DRUVO Contoh"), QByteArray(512, '\0')) != 0)
        return QString();
    const QString path = ws.filePath(name);
    // The true argument allows an existing target to be replaced, as writerRefusals shows with
    // false and TargetExists. Any other result code gives an empty path, which the tests check.
    return writer.writePackage(path, true).code() == PaketRHSWriter::Written ? path : QString();
}

} // namespace

// Each private slot is one QtTest case; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestPackageFormat : public QObject {
    Q_OBJECT

private slots:
    void varints_data();
    void varints();
    void readsHandBuiltPackage();
    void writtenPackageDecodesElementByElement();
    void emptyCategoryIsOneMarker();
    void streamedCategoriesGiveTheSameBytes();
    void writerRefusals();
    void readerResultCodes_data();
    void readerResultCodes();
    void everyCutAndFlipIsCaught();
    void longHeaderIsReadInPieces();
    void longSenderDataIsRead();
};

void TestPackageFormat::varints_data()
{
    QTest::addColumn<quint64>("value");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("0") << quint64(0) << QByteArray::fromHex("00");
    QTest::newRow("127") << quint64(127) << QByteArray::fromHex("7f");
    // 128 needs eight bits, so the low seven bits (0) go out with the continuation bit as 0x80,
    // then 128>>7 = 1.
    QTest::newRow("128") << quint64(128) << QByteArray::fromHex("8001");
    // 300 is 0b1_0010_1100: the low seven bits 0x2C plus the continuation bit give 0xAC, and
    // 300>>7 = 2 gives 0x02.
    QTest::newRow("300") << quint64(300) << QByteArray::fromHex("ac02");
    // Thirty-one set bits fill four seven-bit groups (0xff each) and leave three bits, 0x07, for
    // the fifth byte.
    QTest::newRow("2^31-1") << quint64(0x7FFFFFFF) << QByteArray::fromHex("ffffffff07");
}

void TestPackageFormat::varints()
{
    QFETCH(quint64, value);
    QFETCH(QByteArray, encoded);
    QCOMPARE(PaketRHSElement::varint(value), encoded);
    ByteReader reader(encoded);
    quint64 back = 0;
    QVERIFY(reader.readVarint(back, "n"));
    QCOMPARE(back, value);
    // Dropping the last byte leaves either nothing or a byte whose continuation bit promises more,
    // so the read must fail and be flagged as truncated.
    ByteReader cut(encoded.left(encoded.size() - 1));
    QVERIFY(!cut.readVarint(back, "n"));
    QVERIFY(cut.truncated());
}

void TestPackageFormat::readsHandBuiltPackage()
{
    const QString path = fixture("two-categories.rhs");
    PaketRHSReader reader;
    QString tag;
    QByteArray key;
    QCOMPARE(reader.readHeader(path, tag, key), 0);
    QCOMPARE(tag, QStringLiteral("QLT"));
    QCOMPARE(key, QByteArray("V1JBUFBFRC1LRVk="));
    // Names are Latin-1 in the file and come back as they were written.
    QCOMPARE(reader.fileCategoryIds(), (QStringList { QStringLiteral("Harga"), QStringLiteral("Syarat été") }));
    QCOMPARE(reader.fileCategorySizes(), (QStringList { QStringLiteral("10"), QStringLiteral("20") }));
    // The second category starts after the first one's marker byte and its ten bytes: 1 + 10 = 11.
    QCOMPARE(reader.fileCategories()[1].offset, qint64(11));
    QCOMPARE(reader.fileCategories()[1].fileName, QStringLiteral("Syarat été.enc"));
    QCOMPARE(reader.sender().company, QStringLiteral("PT Contoh"));
    QCOMPARE(reader.sender().hardwareAddress, QStringLiteral("0A:1B:2C:3D:4E:5F"));
    // 32 = two one-byte markers plus 10 and 20 data bytes.
    QCOMPARE(reader.dataAreaSize(), qint64(32));

    PaketRHSData data(path);
    QVERIFY2(data.verifyWholeDigest(), qPrintable(data.errorText()));
    QVERIFY2(data.verifyCategories(reader), qPrintable(data.errorText()));
    TestWorkspace ws;
    QVERIFY(data.extract(reader, 0, ws.filePath(QStringLiteral("a"))));
    QVERIFY(data.extract(reader, 1, ws.filePath(QStringLiteral("b"))));
    QCOMPARE(ws.readFile(QStringLiteral("a")), QByteArray("0123456789"));
    QByteArray twenty;
    for (char c = 0; c < 20; ++c)
        twenty.append(c);
    QCOMPARE(ws.readFile(QStringLiteral("b")), twenty);
    // Only the first 100 bytes are passed, so the wrapped key must be recoverable from a prefix of
    // the file.
    QCOMPARE(PaketRHSReader::wrappedKeyOf(readAll(path).left(100)), key);
    QVERIFY(QMetaType::type("Odb2DataSpace::DataAsVariant") != QMetaType::UnknownType);
}

void TestPackageFormat::writtenPackageDecodesElementByElement()
{
    TestWorkspace ws;
    const QByteArray ten("0123456789");
    const QByteArray twenty(20, 'z');
    const QString path = writePackage(ws, { { QStringLiteral("Harga"), ten }, { QStringLiteral("Teknis"), twenty } });
    QVERIFY(!path.isEmpty());
    const QByteArray file = readAll(path);
    QVERIFY(file.startsWith(QByteArray::fromHex("0203514c54")));

    DataAsVariant e;
    // Each decode takes the next element from the front and leaves the remaining bytes in e.rest,
    // which feeds the following call.
    QVERIFY(PaketRHSElement::decode(file, e));
    QCOMPARE(e.tag, 2);
    QCOMPARE(e.text(), QStringLiteral("QLT"));
    QVERIFY(PaketRHSElement::decode(e.rest, e));
    QCOMPARE(e.tag, 0);
    QCOMPARE(e.bytes(), QByteArray("V1JBUFBFRC1LRVk="));
    // The count always takes four bytes.
    QVERIFY(e.rest.startsWith(QByteArray::fromHex("010402000000")));
    // The first call passes over the count element; the second decodes the category list.
    QVERIFY(PaketRHSElement::decode(e.rest, e));
    QVERIFY(PaketRHSElement::decode(e.rest, e));
    QCOMPARE(e.tag, 4);
    QCOMPARE(e.children.size(), 2);
    // Each category entry holds its index, then a list of name, file name, offset, size and SHA-1
    // of the data.
    const QVector<DataAsVariant> second = e.children[1].children[1].children;
    QCOMPARE(e.children[1].children[0].integer(), quint64(1));
    QCOMPARE(second[0].text(), QStringLiteral("Teknis"));
    QCOMPARE(second[1].text(), QStringLiteral("Teknis.enc"));
    QCOMPARE(second[2].integer(), quint64(11));
    QCOMPARE(second[3].integer(), quint64(20));
    QCOMPARE(second[4].bytes(), QCryptographicHash::hash(twenty, QCryptographicHash::Sha1));
    // The first offset is 0, stored as an empty value.
    QCOMPARE(e.children[0].children[1].children[2].value.toULongLong(), quint64(0));

    // The sender element follows the category list; its second child is the second setSender
    // argument.
    QVERIFY(PaketRHSElement::decode(e.rest, e));
    QCOMPARE(e.tag, 4);
    QCOMPARE(e.children.size(), 4);
    QCOMPARE(e.children[1].text(), QStringLiteral("DRUVO Contoh"));
    QCOMPARE(e.children[3].bytes(), QByteArray(512, '\0'));

    const QByteArray data = e.rest;
    // The data area opens with two bytes, the second of which, 0x20 = 32, matches its length.
    QCOMPARE(data.left(2), QByteArray::fromHex("0520"));
    QCOMPARE(data.mid(2, 32), QByteArray("\x01") + ten + QByteArray("\x01") + twenty);
    const QByteArray trailer = data.mid(34);
    QCOMPARE(trailer.size(), 22);
    // 0x14 = 20 is the SHA-1 length, so the trailer is two lead bytes plus the digest: 22 bytes.
    QCOMPARE(trailer.left(2), QByteArray::fromHex("0014"));
    // The digest covers every byte of the file before the trailer.
    QCOMPARE(trailer.mid(2), QCryptographicHash::hash(file.left(file.size() - 22), QCryptographicHash::Sha1));
    // The sources are moved into the package.
    QVERIFY(!QFile::exists(ws.filePath(QStringLiteral("Harga.enc"))));
}

void TestPackageFormat::emptyCategoryIsOneMarker()
{
    TestWorkspace ws;
    const QString path = writePackage(ws, { { QStringLiteral("Kosong"), QByteArray() } });
    PaketRHSReader reader;
    QString tag;
    QByteArray key;
    QCOMPARE(reader.readHeader(path, tag, key), 0);
    // An empty category still takes its one marker byte, which makes the whole data area one byte.
    QCOMPARE(reader.dataAreaSize(), qint64(1));
    QCOMPARE(reader.fileCategories()[0].offset, qint64(0));
    PaketRHSData data(path);
    QVERIFY(data.verifyWholeDigest());
    QVERIFY(data.extract(reader, 0, ws.filePath(QStringLiteral("k"))));
    // Extracting the empty category still creates the output file, with size 0.
    QCOMPARE(QFileInfo(ws.filePath(QStringLiteral("k"))).size(), qint64(0));
}

void TestPackageFormat::streamedCategoriesGiveTheSameBytes()
{
    TestWorkspace ws;
    const QList<QPair<QString, QByteArray>> categories { { QStringLiteral("Harga"), QByteArray("0123456789") },
        { QStringLiteral("Kosong"), QByteArray() }, { QStringLiteral("Teknis"), QByteArray(1000, 'z') } };
    const QString fromFiles = writePackage(ws, categories, QStringLiteral("files.rhs"));
    // In stream mode a failing "Gagal" category follows each real one.
    const QString streamed
        = writePackage(ws, categories, QStringLiteral("streams.rhs"), QStringLiteral("PT Contoh"), Source::Streams);
    QVERIFY(!fromFiles.isEmpty());
    QVERIFY(!streamed.isEmpty());
    // Byte-equal output shows that streaming and file sources encode alike and that the failed
    // categories left nothing behind.
    QCOMPARE(readAll(streamed), readAll(fromFiles));
}

void TestPackageFormat::writerRefusals()
{
    TestWorkspace ws;
    PaketRHSWriter writer(ws.path());
    const QString target = ws.filePath(QStringLiteral("p.rhs"));
    // Before any key is added, writePackage stops with NoWrappedKey.
    QCOMPARE(writer.writePackage(target, true).code(), int(PaketRHSWriter::NoWrappedKey));
    writer.addSymmetricKey(QStringLiteral("a2V5"));
    // The rejected sender is not kept, so the next write fails with NoSender.
    QCOMPARE(writer.setSender(QString(), QString(), QByteArray(511, '\0')), 1);
    QCOMPARE(writer.writePackage(target, true).code(), int(PaketRHSWriter::NoSender));
    QCOMPARE(writer.setSender(QString(), QString(), QByteArray(512, '\0')), 0);
    ws.writeFile(QStringLiteral("p.rhs"), "old");
    // Without permission to overwrite, the writer refuses and the existing file keeps its bytes.
    QCOMPARE(writer.writePackage(target, false).code(), int(PaketRHSWriter::TargetExists));
    QCOMPARE(ws.readFile(QStringLiteral("p.rhs")), QByteArray("old"));
    QCOMPARE(writer.writePackage(target, true).code(), int(PaketRHSWriter::Written));
    QVERIFY(ws.readFile(QStringLiteral("p.rhs")).startsWith("\x02\x03QLT"));
    // Nothing but the package is left: the data file went with the writer's reset.
    QCOMPARE(QDir(ws.path()).entryList(QDir::Files), QStringList { QStringLiteral("p.rhs") });
}

void TestPackageFormat::readerResultCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("offset"); // byte to replace, -1 for none
    QTest::addColumn<char>("value");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << QStringLiteral("no-such.rhs") << -1 << '\0' << 8;
    QTest::newRow("truncated in category list") << QStringLiteral("truncated-in-category-list.rhs") << -1 << '\0' << 9;
    // Byte 0 is the first element's tag; 0x00 is the tag the key element carries, so the kind tag
    // no longer decodes as text.
    QTest::newRow("kind tag not text") << QStringLiteral("two-categories.rhs") << 0 << '\x00' << 10;
    // Offset 5 follows the tag element's two lead bytes and three text bytes; 0x02 makes the key
    // element text.
    QTest::newRow("wrapped key not bytes") << QStringLiteral("two-categories.rhs") << 5 << '\x02' << 2;
    // 23 = 5 + the key element's two lead bytes + 16 key bytes, which is where the count element
    // begins.
    QTest::newRow("count not an integer") << QStringLiteral("two-categories.rhs") << 23 << '\x02' << 11;
    // 25 skips the count's tag and length byte; claiming three categories when two follow runs the
    // reader out of data.
    QTest::newRow("count says three") << QStringLiteral("two-categories.rhs") << 25 << '\x03' << 9;
    // 29 = 25 + the four count bytes, which is the category list's tag.
    QTest::newRow("category list not a list") << QStringLiteral("two-categories.rhs") << 29 << '\x00' << 9;
}

void TestPackageFormat::readerResultCodes()
{
    QFETCH(QString, name);
    QFETCH(int, offset);
    QFETCH(char, value);
    QFETCH(int, code);
    TestWorkspace ws;
    QString path = QStringLiteral(QUELTO_TEST_DATA_DIR "/packages/") + name;
    if (offset >= 0) {
        QByteArray bytes = readAll(path);
        // The change goes into a workspace copy, so the fixture stays intact for the other rows.
        bytes[offset] = value;
        path = ws.writeFile(QStringLiteral("damaged.rhs"), bytes);
    }
    PaketRHSReader reader;
    QString tag;
    QByteArray key;
    QCOMPARE(reader.readHeader(path, tag, key), code);
    // Every failing code must come with error text.
    QVERIFY(!reader.errorText().isEmpty());
}

void TestPackageFormat::everyCutAndFlipIsCaught()
{
    const QByteArray good = readAll(fixture("two-categories.rhs"));
    TestWorkspace ws;
    // A package counts as accepted only if the header reads with code 0 and the digest, category
    // location and per-category checks all pass.
    const auto acceptedWhole = [&](const QByteArray& bytes) {
        const QString path = ws.writeFile(QStringLiteral("d.rhs"), bytes);
        PaketRHSReader reader;
        QString tag;
        QByteArray key;
        if (reader.readHeader(path, tag, key) != 0)
            return false;
        PaketRHSData data(path);
        return data.verifyWholeDigest() && data.locate(reader) && data.verifyCategories(reader);
    };
    QVERIFY(acceptedWhole(good));
    // Every proper prefix, from empty up to one byte short, must be refused.
    for (int len = 0; len < good.size(); ++len)
        QVERIFY2(!acceptedWhole(good.left(len)), qPrintable(QString::number(len)));
    for (int i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        // XOR with the nonzero mask 0x5A changes each byte, so every position is tried with a
        // different value.
        bad[i] = static_cast<char>(bad.at(i) ^ 0x5A);
        QVERIFY2(!acceptedWhole(bad), qPrintable(QString::number(i)));
    }
}

void TestPackageFormat::longHeaderIsReadInPieces()
{
    TestWorkspace ws;
    QList<QPair<QString, QByteArray>> many;
    // Three hundred entries make a header far longer than any other test's; all of them and their
    // digests must still be read.
    for (int i = 0; i < 300; ++i)
        many.append({ QStringLiteral("Kategori %1").arg(i), QByteArray::number(i) });
    const QString path = writePackage(ws, many);
    PaketRHSReader reader;
    QString tag;
    QByteArray key;
    QCOMPARE(reader.readHeader(path, tag, key), 0);
    QCOMPARE(reader.fileCategoryIds().size(), 300);
    QCOMPARE(reader.fileCategoryIds().last(), QStringLiteral("Kategori 299"));
    PaketRHSData data(path);
    QVERIFY(data.verifyWholeDigest());
    QVERIFY2(data.verifyCategories(reader), qPrintable(data.errorText()));
}

// Sender data of any length is part of the header: the data area after it is still found.
void TestPackageFormat::longSenderDataIsRead()
{
    TestWorkspace ws;
    // The company name alone is 6003 characters, which makes the sender element long.
    const QString company = QStringLiteral("PT ") + QString(6000, QLatin1Char('C'));
    const QString path = writePackage(
        ws, { { QStringLiteral("Harga"), QByteArray("0123456789") } }, QStringLiteral("out.rhs"), company);
    PaketRHSReader reader;
    QString tag;
    QByteArray key;
    QCOMPARE(reader.readHeader(path, tag, key), 0);
    QCOMPARE(reader.sender().company, company);
    // One marker byte plus the ten data bytes gives 11.
    QCOMPARE(reader.dataAreaSize(), qint64(11));
    PaketRHSData data(path);
    QVERIFY2(data.locate(reader), qPrintable(data.errorText()));
    QVERIFY2(data.verifyCategories(reader), qPrintable(data.errorText()));
}

// Runs the test class without creating a GUI application.
QTEST_GUILESS_MAIN(TestPackageFormat)
#include "test_package_format.moc"
