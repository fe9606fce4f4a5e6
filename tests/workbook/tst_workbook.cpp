// The workbook module: what it writes is read back with openpyxl, an independent reader; what
// it reads comes from hand-made parts (the forms other programs store) and from damaged files.
#include "TestWorkspace.h"
#include "Workbook.h"
#include "WorkbookProbe.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// Number format given to every priced cell; the openpyxl check compares each of those cells'
// formats against this same string.
const QString money = QStringLiteral("#,##0.00");

// Builds a path under the source tree's html/xlsx folder at compile time, so the tests read the
// shipped templates in place.
QString templatePath(const char* name)
{
    return QStringLiteral(QUELTO_SOURCE_DIR "/html/xlsx/") + QLatin1String(name);
}

// Packs the given part names and contents into a zip and returns its bytes, or an empty array when
// writing fails. An empty result then reaches the refusal test as an empty file.
QByteArray zipBytes(const QMap<QString, QByteArray>& parts)
{
    TestWorkspace workspace;
    const QString path = workspace.filePath(QStringLiteral("made.zip"));
    // The workspace and its file are gone once this function returns, so the bytes are read before
    // leaving.
    if (!WorkbookProbe::writeZip(path, parts))
        return QByteArray();
    return workspace.readFile(QStringLiteral("made.zip"));
}

// Prefixes the body with a DOCTYPE whose entities nest ten deep. e0 is "laugh" and each later
// entity is ten references to the one before, so &e9; expands to 10^9 copies, about 5 GB of text
// from a part of a few hundred bytes.
QByteArray entityBomb(const QByteArray& body)
{
    QByteArray dtd = "<!DOCTYPE bomb [<!ENTITY e0 \"laugh\">";
    // Builds e1 through e9; each needs e(i-1) declared first, so they are added in rising order.
    for (int i = 1; i < 10; ++i)
        dtd += "<!ENTITY e" + QByteArray::number(i) + " \""
            + QByteArray("&e" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    dtd += "]>";
    return "<?xml version=\"1.0\"?>" + dtd + body;
}

// Rows 8 and 9: 2 units at 1000.5 with 11 % tax, the tax and total as formulas.
bool writePricedRows(Workbook& book)
{
    // The && chain stops at the first failed write, so one false result fails the whole helper.
    bool ok = true;
    for (int row : { 8, 9 }) {
        const QString r = QString::number(row);
        // Column B holds text that starts with '=', which must stay text. Column H holds a control
        // character (\x01) between words, which the openpyxl check expects to be gone from the
        // saved file.
        ok = ok && book.writeValue(QLatin1Char('A') + r, QStringLiteral("Semen"))
            && book.writeValue(QLatin1Char('B') + r, QStringLiteral("=HYPERLINK(\"http://x\")"))
            && book.writeValue(QLatin1Char('C') + r, 2.0, money) && book.writeValue(QLatin1Char('D') + r, 1000.5, money)
            && book.writeValue(QLatin1Char('E') + r, 11, money)
            && book.writeFormula(QLatin1Char('F') + r, QStringLiteral("=(C%1*D%1)*E%1/100").arg(row), money)
            && book.writeFormula(QLatin1Char('G') + r, QStringLiteral("=(C%1*D%1)+F%1").arg(row), money)
            && book.writeValue(QLatin1Char('H') + r, QStringLiteral(" kirim\x01 besok"));
    }
    return ok;
}

} // namespace

// Each slot covers one side of the workbook module. Some write and check the result in an outside
// reader (openpyxl, LibreOffice), some read hand-built or damaged zips, and some probe failures
// and cell-reference limits.
class TestWorkbook : public QObject {
    Q_OBJECT

private slots:
    void writtenWorkbookAsOpenpyxlSeesIt();
    void writtenWorkbookReadsBack();
    void formulasComputeInLibreOffice();
    void readsStoredForms_data();
    void readsStoredForms();
    void refusesDamagedInput_data();
    void refusesDamagedInput();
    void failedSaveWritesNothing();
    void refusesReferencesThatAreNone();
};

// A copy of the fixed template with the title, two priced rows and cells inserted before,
// between and after the template's own: values, formats, formulas and the template's content
// as openpyxl reads them.
void TestWorkbook::writtenWorkbookAsOpenpyxlSeesIt()
{
    // An empty reason means openpyxl can be run; otherwise the test is skipped rather than failed.
    const QString reason = WorkbookProbe::unavailableReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    TestWorkspace workspace;
    const QString out = workspace.filePath(QStringLiteral("penawaran.xlsx"));
    Workbook book;
    QVERIFY2(book.open(templatePath("fixed.xlsx")), qPrintable(book.errorString()));
    QVERIFY(book.writeValue(QStringLiteral("A1"), QStringLiteral("Dinas PU - Jalan desa")));
    QVERIFY(book.setFont(QStringLiteral("A1"), QStringLiteral("Calibri"), 11));
    QVERIFY(book.writeValue(QStringLiteral("A2"), QStringLiteral("baris baru")));
    QVERIFY(book.writeValue(QStringLiteral("B4"), QStringLiteral("sisipan")));
    QVERIFY(writePricedRows(book));
    QVERIFY2(book.saveAs(out), qPrintable(book.errorString()));

    // The list holds written cells, template cells (A4, A7, I7) and cells that sit before, between
    // and after the template's own.
    const QJsonObject seen
        = WorkbookProbe::read(out, { "A1", "A2", "B4", "A4", "A7", "I7", "B8", "C8", "D9", "E8", "F8", "G9", "H8" });
    const QJsonObject cells = seen.value("cells").toObject();
    QVERIFY2(!cells.isEmpty(), "openpyxl could not read the written workbook");
    // A reference that openpyxl did not report gives an empty object, so the checks below fail
    // instead of crashing.
    auto cell = [&](const char* ref) { return cells.value(QLatin1String(ref)).toObject(); };

    QCOMPARE(cell("A1").value("value").toString(), QStringLiteral("Dinas PU - Jalan desa"));
    QCOMPARE(cell("A1").value("font").toString(), QStringLiteral("Calibri"));
    QCOMPARE(cell("A1").value("size").toDouble(), 11.0);
    QVERIFY2(cell("A1").value("bold").toBool(), "the template's bold title was lost with the new font");
    QCOMPARE(cell("A2").value("value").toString(), QStringLiteral("baris baru"));
    QCOMPARE(cell("B4").value("value").toString(), QStringLiteral("sisipan"));
    QVERIFY(cell("A4").value("value").toString().startsWith(QStringLiteral("Isi kolom")));

    QCOMPARE(cell("C8").value("type").toString(), QStringLiteral("n"));
    QCOMPARE(cell("C8").value("value").toDouble(), 2.0);
    QCOMPARE(cell("D9").value("value").toDouble(), 1000.5);
    QCOMPARE(cell("E8").value("value").toDouble(), 11.0);
    for (const char* ref : { "C8", "D9", "E8", "F8", "G9" })
        QCOMPARE(cell(ref).value("format").toString(), money);
    QCOMPARE(cell("F8").value("value").toString(), QStringLiteral("=(C8*D8)*E8/100"));
    QCOMPARE(cell("G9").value("value").toString(), QStringLiteral("=(C9*D9)+F9"));
    // The formulas are saved without results, so the file must ask its reader to recompute
    // everything on load.
    QVERIFY(seen.value("fullCalcOnLoad").toBool());
    // A text that looks like a formula stays a text.
    QCOMPARE(cell("B8").value("type").toString(), QStringLiteral("s"));
    QCOMPARE(cell("B8").value("value").toString(), QStringLiteral("=HYPERLINK(\"http://x\")"));
    // The leading space is kept while the \x01 is dropped.
    QCOMPARE(cell("H8").value("value").toString(), QStringLiteral(" kirim besok"));

    // The template's own content: headers with their style, merged title, widths, hidden I.
    QCOMPARE(cell("A7").value("value").toString(), QStringLiteral("Jenis barang/jasa"));
    QCOMPARE(cell("I7").value("value").toString(), QStringLiteral("PDN"));
    QVERIFY(cell("A7").value("bold").toBool());
    QCOMPARE(cell("A7").value("border").toString(), QStringLiteral("thin"));
    // The template's merged title range, hidden column and widths must come through the rewrite
    // unchanged.
    QCOMPARE(seen.value("merged").toArray(), QJsonArray({ "A1:I1" }));
    QCOMPARE(seen.value("hidden").toArray(), QJsonArray({ "I" }));
    QCOMPARE(seen.value("widths").toObject().value("A").toDouble(), 45.0);
    QCOMPARE(seen.value("widths").toObject().value("H").toDouble(), 32.0);
}

void TestWorkbook::writtenWorkbookReadsBack()
{
    TestWorkspace workspace;
    const QString out = workspace.filePath(QStringLiteral("kembali.xlsx"));
    Workbook book;
    // Reads the PDN variant of the dynamic template, whose header row 7 runs to the PDN column I.
    QVERIFY(book.open(templatePath("dynamic_pdn.xlsx")));
    QCOMPARE(book.value(QStringLiteral("A7")).toString(), QStringLiteral("Jenis barang/jasa"));
    // The ampersand and angle brackets must be escaped on save and come back as the same text.
    QVERIFY(book.writeValue(QStringLiteral("A8"), QStringLiteral("Pasir & batu <halus>")));
    QVERIFY(book.writeValue(QStringLiteral("C8"), 0.1, money));
    QVERIFY(book.writeValue(QStringLiteral("D8"), true));
    // An empty QVariant with a format gives a styled cell with no value, which reads back as
    // invalid.
    QVERIFY(book.writeValue(QStringLiteral("E8"), QVariant(), money));
    QVERIFY(book.writeFormula(QStringLiteral("F8"), QStringLiteral("C8*2")));
    // Saving writes a new file; the open Workbook keeps the contents it was opened with.
    QVERIFY(book.saveAs(out));
    // Reading still shows the workbook as opened.
    QVERIFY(!book.value(QStringLiteral("A8")).isValid());

    Workbook again;
    QVERIFY2(again.open(out), qPrintable(again.errorString()));
    QCOMPARE(again.value(QStringLiteral("A8")), QVariant(QStringLiteral("Pasir & batu <halus>")));
    QCOMPARE(again.value(QStringLiteral("C8")), QVariant(0.1));
    QCOMPARE(again.value(QStringLiteral("D8")), QVariant(true));
    QVERIFY(!again.value(QStringLiteral("E8")).isValid());
    QVERIFY(!again.value(QStringLiteral("F8")).isValid()); // no cached result until computed
    QCOMPARE(again.value(QStringLiteral("I7")), QVariant(QStringLiteral("PDN")));
}

// A spreadsheet program opening the written file computes the formulas that carry no result.
void TestWorkbook::formulasComputeInLibreOffice()
{
    // The test needs a real soffice on PATH; without one it is skipped.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed here; it is needed to see the formulas computed");
    TestWorkspace workspace;
    const QString out = workspace.filePath(QStringLiteral("hitung.xlsx"));
    Workbook book;
    QVERIFY(book.open(templatePath("fixed_pdn.xlsx")));
    QVERIFY(writePricedRows(book));
    QVERIFY(book.saveAs(out));

    QProcess process;
    process.setWorkingDirectory(workspace.path());
    // The -env:UserInstallation option points LibreOffice at a fresh profile inside the workspace,
    // so the run does not use the user's own profile. The CSV lands next to the xlsx, named after
    // it.
    process.start(soffice,
        { QStringLiteral("-env:UserInstallation=file://") + workspace.filePath(QStringLiteral("profile")),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
            QStringLiteral("--outdir"), workspace.path(), out });
    // The timeout is 180000 ms, three minutes, to allow for a cold first start of LibreOffice.
    QVERIFY2(process.waitForFinished(180000), "LibreOffice did not finish converting");
    const QList<QByteArray> lines = workspace.readFile(QStringLiteral("hitung.csv")).split('\n');
    QVERIFY2(lines.size() > 8, "LibreOffice wrote no rows");
    // 2 x 1000.5 = 2001; 11 % of it is 220.11; with the tax 2221.11.
    for (int row : { 7, 8 }) {
        // The CSV lines are counted from zero, so indices 7 and 8 are sheet rows 8 and 9 written
        // by writePricedRows.
        const QByteArray line = lines.at(row);
        // The tax may be written with or without quotes, since 220.11 has no thousands separator.
        // The total carries a comma and must be quoted.
        QVERIFY2(line.contains("\"220.11\"") || line.contains(",220.11,"), line.constData());
        QVERIFY2(line.contains("\"2,221.11\""), line.constData());
    }
}

// Each row gives the sheetData XML and sharedStrings entries for a minimal workbook, the cell to
// read and the QVariant expected.
void TestWorkbook::readsStoredForms_data()
{
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<QByteArray>("strings");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QVariant>("expected");

    // Two shared strings: index 0 is "nol" and index 1 is "1000".
    const QByteArray two = "<si><t>nol</t></si><si><t>1000</t></si>";
    QTest::newRow("shared string") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>") << two << "A1"
                                   << QVariant(QStringLiteral("nol"));
    // Index 1 is "1000" as a string; a shared-string cell must stay a QString, not become a
    // number.
    QTest::newRow("number stored as text") << QByteArray("<row r=\"8\"><c r=\"D8\" t=\"s\"><v>1</v></c></row>") << two
                                           << "D8" << QVariant(QStringLiteral("1000"));
    // The runs are joined into "Harga satuan", and the rPh phonetic run's "x" must not be added to
    // the text.
    QTest::newRow("rich text without phonetic hints")
        << QByteArray("<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c></row>")
        << QByteArray("<si><r><t xml:space=\"preserve\">Harga </t></r><r><rPr><b/></rPr><t>satuan</t></r>"
                      "<rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></si>")
        << "B2" << QVariant(QStringLiteral("Harga satuan"));
    QTest::newRow("inline string") << QByteArray(
        "<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>Meja</t></is></c></row>")
                                   << QByteArray() << "C3" << QVariant(QStringLiteral("Meja"));
    QTest::newRow("number") << QByteArray("<row r=\"4\"><c r=\"D4\" s=\"0\"><v>1500.25</v></c></row>") << QByteArray()
                            << "D4" << QVariant(1500.25);
    // A formula cell that stores a cached result reads as that result, as a double.
    QTest::newRow("formula with its result")
        << QByteArray("<row r=\"8\"><c r=\"F8\"><f>1+1</f><v>2</v></c></row>") << QByteArray() << "F8" << QVariant(2.0);
    QTest::newRow("truth value") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c></row>") << QByteArray()
                                 << "A1" << QVariant(true);
    QTest::newRow("empty cell") << QByteArray("<row r=\"5\"><c r=\"E5\" s=\"1\"/></row>") << QByteArray() << "E5"
                                << QVariant();
    // A reference the sheet does not contain gives an invalid QVariant, not a failure.
    QTest::newRow("no such cell") << QByteArray("<row r=\"5\"><c r=\"E5\"><v>1</v></c></row>") << QByteArray() << "Z99"
                                  << QVariant();
    // Cells with no r attribute take their place from order: the second row's second cell is B2.
    QTest::newRow("positions without references")
        << QByteArray("<row><c><v>1</v></c></row><row><c><v>2</v></c><c t=\"inlineStr\"><is><t>x</t></is></c></row>")
        << QByteArray() << "B2" << QVariant(QStringLiteral("x"));
}

void TestWorkbook::readsStoredForms()
{
    QFETCH(QByteArray, sheetData);
    QFETCH(QByteArray, strings);
    QFETCH(QString, ref);
    QFETCH(QVariant, expected);
    TestWorkspace workspace;
    const QString path = workspace.filePath(QStringLiteral("stored.xlsx"));
    // The workbook is built on the fly from the row's XML rather than from a template.
    QVERIFY(WorkbookProbe::writeZip(path, WorkbookProbe::workbookParts(sheetData, strings)));
    Workbook book;
    QVERIFY2(book.open(path), qPrintable(book.errorString()));
    QCOMPARE(book.value(ref), expected);
}

void TestWorkbook::refusesDamagedInput_data()
{
    QTest::addColumn<QByteArray>("file");
    using WorkbookProbe::workbookParts;
    const QByteArray cell = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    const QByteArray main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

    // The real template provides a valid zip to cut in half below.
    QFile templ(templatePath("fixed.xlsx"));
    QVERIFY(templ.open(QIODevice::ReadOnly));
    const QByteArray good = templ.readAll();

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not a zip") << QByteArray("Jenis barang/jasa;Satuan;Volume\n");
    // Keeping only the first half drops the zip's central directory, which sits at the end of the
    // archive.
    QTest::newRow("cut in half") << good.left(good.size() / 2);

    auto parts = workbookParts(cell, "<si><t>a</t></si>");
    // A workbook whose sheet part is missing.
    parts.remove(QStringLiteral("xl/worksheets/sheet1.xml"));
    QTest::newRow("no worksheet") << zipBytes(parts);
    // A valid zip holding only a document-properties part, with no workbook at all.
    QTest::newRow("no workbook") << zipBytes({ { QStringLiteral("docProps/app.xml"), "<Properties/>" } });

    parts = workbookParts(cell, "<si><t>a</t></si>");
    parts.insert(QStringLiteral("xl/worksheets/sheet1.xml"), "Harga satuan <<< not xml");
    QTest::newRow("worksheet not XML") << zipBytes(parts);
    // insert replaces the unparsable sheet, so this row gets a well-formed sheet with the nested
    // entities.
    parts.insert(QStringLiteral("xl/worksheets/sheet1.xml"),
        entityBomb("<worksheet " + main
            + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&e9;</t>"
              "</is></c></row></sheetData></worksheet>"));
    QTest::newRow("entity expansion in the worksheet") << zipBytes(parts);

    parts = workbookParts(cell, "<si><t>a</t></si>");
    parts.insert(QStringLiteral("xl/sharedStrings.xml"), entityBomb("<sst " + main + "><si><t>&e9;</t></si></sst>"));
    QTest::newRow("entity expansion in the shared strings") << zipBytes(parts);
    // Swaps in a shared-strings part whose entity refers to a file outside the archive; opening
    // must refuse it rather than read that file in.
    parts.insert(QStringLiteral("xl/sharedStrings.xml"),
        "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><sst " + main
            + "><si><t>&x;</t></si></sst>");
    QTest::newRow("external entity") << zipBytes(parts);

    // 100 MB of shared strings: refused while unpacking, long before all of it is in memory.
    parts = workbookParts(cell, "<si><t>a</t></si>");
    // There are 4,194,304 copies of the 28-byte entry, so the part is over 100 MiB once unpacked.
    parts.insert(QStringLiteral("xl/sharedStrings.xml"),
        "<sst " + main + ">" + QByteArray("<si><t>Harga satuan</t></si>").repeated(100 * 1024 * 1024 / 25) + "</sst>");
    QTest::newRow("100 MB of shared strings") << zipBytes(parts);

    parts = workbookParts(cell, "<si><t>a</t></si>");
    // An empty string table while A1 still points at index 0.
    parts.insert(QStringLiteral("xl/sharedStrings.xml"), "<sst " + main + "/>");
    QTest::newRow("shared string that does not exist") << zipBytes(parts);
    QTest::newRow("number cell holding a word")
        << zipBytes(workbookParts("<row r=\"1\"><c r=\"A1\"><v>sepuluh</v></c></row>"));
    QTest::newRow("reference beyond the last column")
        << zipBytes(workbookParts("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"));
}

// Each gives a clear format failure, never a crash or a workbook that seems fine.
void TestWorkbook::refusesDamagedInput()
{
    QFETCH(QByteArray, file);
    TestWorkspace workspace;
    // writeFile returns an empty path when the file could not be written; that is checked before
    // opening.
    const QString path = workspace.writeFile(QStringLiteral("rusak.xlsx"), file);
    QVERIFY(!path.isEmpty());
    Workbook book;
    QVERIFY(!book.open(path));
    // Damaged content must be reported as BadFormat, kept apart from file-system trouble
    // (FileError).
    QCOMPARE(book.failure(), Workbook::Failure::BadFormat);
    QVERIFY(!book.errorString().isEmpty());
}

void TestWorkbook::failedSaveWritesNothing()
{
    TestWorkspace workspace;
    Workbook book;
    QVERIFY(book.open(templatePath("dynamic.xlsx")));
    QVERIFY(book.writeValue(QStringLiteral("C8"), 5, money));
    const QString target = workspace.filePath(QStringLiteral("no-such-folder/out.xlsx"));
    QVERIFY(!book.saveAs(target));
    QCOMPARE(book.failure(), Workbook::Failure::FileError);
    QVERIFY(!QFile::exists(target));

    Workbook missing;
    // A file that does not exist is a FileError, not a BadFormat.
    QVERIFY(!missing.open(workspace.filePath(QStringLiteral("absent.xlsx"))));
    QCOMPARE(missing.failure(), Workbook::Failure::FileError);
}

void TestWorkbook::refusesReferencesThatAreNone()
{
    Workbook book;
    QVERIFY(book.open(templatePath("dynamic.xlsx")));
    // The references rejected are: empty, row before column, row 0, row 1048577, column XFE, a
    // minus sign, four letters, and a non-ASCII letter. Each must fail on write and read as
    // invalid.
    for (const char* ref : { "", "8C", "A0", "A1048577", "XFE1", "A-1", "AAAA1", "É1" }) {
        QVERIFY2(!book.writeValue(QLatin1String(ref), 1), ref);
        QVERIFY2(!book.value(QString::fromUtf8(ref)).isValid(), ref);
    }
    // XFD1048576 is the last cell allowed (16,384 columns × 1,048,576 rows), so the limits above
    // sit just past it.
    QVERIFY(book.writeValue(QStringLiteral("XFD1048576"), 1));
}

// Runs the tests with a QCoreApplication and no GUI, so it runs on machines without a display.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
