// Price-offer spreadsheets through Core, with the file dialogs and the desktop replaced by the
// test screen. What Core writes is read with openpyxl; what it reads was written by Core or by
// openpyxl. The controller finds the templates through the resource rule: beside the test
// program there are none, so it falls back to the working folder, which is the workspace.
#include "CoreFixture.h"
#include "Workbook.h"
#include "WorkbookProbe.h"

#include <QFile>
#include <QJsonArray>
#include <QtTest>

namespace {

const QString kMoney = QStringLiteral("#,##0.00");
const QVariantMap kMeta { { "lelangName", "Jalan Desa" }, { "lelangId", "77" }, { "druvoName", "Dinas PU" },
    { "userId", "u1" } };

QVariantMap cell(const char* type, const QVariant& value = QVariant())
{
    return { { "type", QString::fromLatin1(type) }, { "value", value } };
}

// The page's row description for item i: the name and unit as text, numbers as "Decimal",
// the tax and total as formulas.
QVariantMap rowOf(int i, const QVariant& price = QVariant())
{
    return { { "A", cell("Text", QStringLiteral("Barang %1").arg(i)) }, { "B", cell("Text", "unit") },
        { "C", cell("Decimal", i) }, { "D", cell("Decimal", price) }, { "E", cell("Decimal", 11) },
        { "F", cell("TaxAmount") }, { "G", cell("PriceTotal") }, { "H", cell("Text", "") },
        { "I", cell("Decimal", 40) } };
}

// The page's item i as it hands it to parseXlsx.
QVariantMap itemOf(int i)
{
    return { { "id", i }, { "name", QStringLiteral("Barang %1").arg(i) }, { "unit1", "unit" }, { "volume1", i } };
}

QVariantList rows(int n)
{
    QVariantList list;
    for (int i = 1; i <= n; ++i)
        list << rowOf(i, 1000 * i);
    return list;
}

QVariantList items(int n)
{
    QVariantList list;
    for (int i = 1; i <= n; ++i)
        list << itemOf(i);
    return list;
}

} // namespace

class SpreadsheetsTest : public QObject {
    Q_OBJECT

    // Copies the shipped templates where the controller looks for them.
    static void installTemplates(CoreFixture& f)
    {
        QDir().mkpath(f.ws.filePath("html/xlsx"));
        for (const char* name : { "fixed_pdn.xlsx", "fixed.xlsx", "dynamic_pdn.xlsx", "dynamic.xlsx" })
            QVERIFY(QFile::copy(QStringLiteral(QUELTO_SOURCE_DIR "/html/xlsx/") + QLatin1String(name),
                f.ws.filePath(QStringLiteral("html/xlsx/") + QLatin1String(name))));
    }

    // A workbook Core wrote for the rows, saved at path.
    static bool written(CoreFixture& f, const QString& path, const QVariantList& data, bool fixed)
    {
        f.screen.chosenSaveFile = path;
        return f.core->generateXlsx(kMeta, data, fixed, true);
    }

private slots:
    void initTestCase()
    {
        const QString reason = WorkbookProbe::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
    }

    // Two priced rows: numbers, formats and formulas with their row numbers; the title in
    // Calibri 11; a "Kunci" cell keeps the template's content; the file goes to the desktop.
    void generateWritesTheTable()
    {
        CoreFixture f;
        installTemplates(f);
        const QString templ = f.ws.filePath("html/xlsx/fixed_pdn.xlsx");
        QVERIFY(WorkbookProbe::fill(templ, templ, { { "B8", "tetap" } }));
        QVariantMap first = rowOf(1);
        first["C"] = cell("Decimal", 2);
        first["D"] = cell("Decimal", "1000");
        first["B"] = cell("Kunci", "diabaikan");
        QVariantMap second = first;
        second["A"] = cell("Text", "=1+1");
        const QString out = f.ws.filePath("penawaran.xlsx");
        f.screen.chosenSaveFile = out;

        QVERIFY(f.core->generateXlsx(kMeta, { first, second }, true, true));
        QCOMPARE(f.screen.saveDialogs.size(), 1);
        QVERIFY2(QRegularExpression(
                     "^Simpan berkas penawaran harga\\|77-u1-\\d{13}\\.xlsx\\|Berkas penawaran harga \\(\\*\\.xlsx\\)$")
                     .match(f.screen.saveDialogs.first())
                     .hasMatch(),
            qPrintable(f.screen.saveDialogs.first()));
        QCOMPARE(f.screen.openedUrls, QList<QUrl> { QUrl::fromLocalFile(out) });

        const QJsonObject seen = WorkbookProbe::read(out, { "A1", "A9", "B8", "C8", "D8", "E8", "F8", "G9", "I7" });
        const QJsonObject cells = seen.value("cells").toObject();
        auto at = [&](const char* ref) { return cells.value(QLatin1String(ref)).toObject(); };
        QCOMPARE(at("A1").value("value").toString(), QString("Dinas PU - Jalan Desa"));
        QCOMPARE(at("A1").value("font").toString(), QString("Calibri"));
        QCOMPARE(at("A1").value("size").toDouble(), 11.0);
        QCOMPARE(at("F8").value("value").toString(), QString("=(C8*D8)*E8/100"));
        QCOMPARE(at("G9").value("value").toString(), QString("=(C9*D9)+F9"));
        QCOMPARE(at("C8").value("type").toString(), QString("n"));
        QCOMPARE(at("C8").value("value").toDouble(), 2.0);
        QCOMPARE(at("D8").value("value").toDouble(), 1000.0);
        for (const char* ref : { "C8", "D8", "E8", "F8", "G9" })
            QCOMPARE(at(ref).value("format").toString(), kMoney);
        QCOMPARE(at("B8").value("value").toString(), QString("tetap"));
        QCOMPARE(at("A9").value("type").toString(), QString("s")); // a text, never a formula
        QCOMPARE(at("I7").value("value").toString(), QString("PDN"));
        QVERIFY(seen.value("fullCalcOnLoad").toBool());
    }

    // The template follows the layout and the PDN column; the shorter overloads mean fixed
    // without PDN and the given layout without PDN.
    void templateChoice_data()
    {
        QTest::addColumn<int>("arguments");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<bool>("showPDN");
        QTest::newRow("fixed with PDN") << 4 << true << true;
        QTest::newRow("dynamic with PDN") << 4 << false << true;
        QTest::newRow("dynamic") << 3 << false << false;
        QTest::newRow("defaults: fixed") << 2 << true << false;
    }
    void templateChoice()
    {
        QFETCH(int, arguments);
        QFETCH(bool, fixed);
        QFETCH(bool, showPDN);
        CoreFixture f;
        installTemplates(f);
        f.screen.chosenSaveFile = f.ws.filePath("pilihan.xlsx");
        const QVariantList data = rows(1);
        const bool ok = arguments == 4 ? f.core->generateXlsx(kMeta, data, fixed, showPDN)
            : arguments == 3           ? f.core->generateXlsx(kMeta, data, fixed)
                                       : f.core->generateXlsx(kMeta, data);
        QVERIFY(ok);
        Workbook book;
        QVERIFY(book.open(f.screen.chosenSaveFile));
        QCOMPARE(book.value("A4").toString().startsWith("Isi kolom"), fixed);
        QCOMPARE(book.value("A6").toString().startsWith("PDN"), showPDN);
    }

    void generateFailures()
    {
        CoreFixture f;
        installTemplates(f);
        // Cancelled: nothing written, nothing opened.
        QVERIFY(!f.core->generateXlsx(kMeta, rows(1)));
        QVERIFY(f.screen.openedUrls.isEmpty());
        // The desktop has no program for it: saved, but reported as not opened.
        f.screen.chosenSaveFile = f.ws.filePath("simpan.xlsx");
        f.screen.desktopOpens = false;
        QVERIFY(!f.core->generateXlsx(kMeta, rows(1)));
        QVERIFY(QFile::exists(f.screen.chosenSaveFile));
        f.screen.desktopOpens = true;
        // A folder that does not exist.
        f.screen.chosenSaveFile = f.ws.filePath("tidak-ada/simpan.xlsx");
        QVERIFY(!f.core->generateXlsx(kMeta, rows(1)));
        // A missing template: no workbook that could never be read back.
        QVERIFY(QFile::remove(f.ws.filePath("html/xlsx/fixed.xlsx")));
        f.screen.chosenSaveFile = f.ws.filePath("tanpa-templat.xlsx");
        QVERIFY(!f.core->generateXlsx(kMeta, rows(1)));
        QVERIFY(!QFile::exists(f.screen.chosenSaveFile));
        QCOMPARE(f.screen.openedUrls.size(), 1);
        Core headless(nullptr);
        QVERIFY(!headless.generateXlsx(kMeta, rows(1)));
        QCOMPARE(headless.parseXlsx(kMeta, items(1)), QVariantMap());
    }

    // Workbooks written by Core, then filled in by openpyxl (changes: cells set, "" clears).
    void parse_data()
    {
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<int>("writtenRows");
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<int>("dataItems");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("itemCount");

        QTest::newRow("fixed: priced by the bidder")
            << true << 5 << QVariantMap { { "D9", 2500.5 }, { "E9", "11" }, { "H9", "siap" }, { "A9", "Barang lain" } }
            << 5 << QString() << 5;
        QTest::newRow("fixed: our own writing") << true << 5 << QVariantMap() << 5 << QString() << 5;
        QTest::newRow("fixed: 4 rows for 5")
            << true << 4 << QVariantMap() << 5
            << QString(" Mohon untuk tidak menambah atau mengurangi jumlah baris rincian") << 0;
        QTest::newRow("fixed: 6 rows for 5") << true << 6 << QVariantMap() << 5 << QString() << 5;
        QTest::newRow("dynamic: rows added")
            << false << 2 << QVariantMap { { "A10", "Baru" }, { "D10", 7 } } << 1 << QString() << 3;
        QTest::newRow("another tender") << true << 5 << QVariantMap { { "A1", "Dinas PU - Jalan Kota" } } << 5
                                        << QString(" Berkas bukan untuk lelang ini") << 0;
        QTest::newRow("missing PDN header") << true << 5 << QVariantMap { { "I7", QVariant() } } << 5
                                            << QString(" Berkas memiliki format yang salah") << 0;
        QTest::newRow("renamed header") << false << 2 << QVariantMap { { "D7", "Harga" } } << 1
                                        << QString(" Berkas memiliki format yang salah") << 0;
    }
    void parse()
    {
        QFETCH(bool, fixed);
        QFETCH(int, writtenRows);
        QFETCH(QVariantMap, changes);
        QFETCH(int, dataItems);
        QFETCH(QString, error);
        QFETCH(int, itemCount);
        CoreFixture f;
        installTemplates(f);
        QString path = f.ws.filePath("ditulis.xlsx");
        QVERIFY(written(f, path, rows(writtenRows), fixed));
        if (!changes.isEmpty()) {
            const QString filled = f.ws.filePath("diisi.xlsx");
            QVERIFY(WorkbookProbe::fill(path, filled, changes));
            path = filled;
        }
        f.screen.chosenOpenFile = path;
        const QVariantMap result = f.core->parseXlsx(kMeta, items(dataItems), fixed);
        QCOMPARE(f.screen.openDialogs.last(), QString("Buka berkas penawaran harga|Berkas penawaran harga (*.xlsx)"));
        if (!error.isEmpty()) {
            QCOMPARE(result, QVariantMap({ { "error", error } }));
            return;
        }
        const QVariantList detail = result.value("detail").toList();
        QCOMPARE(detail.size(), itemCount);
        for (int i = 0; i < detail.size(); ++i) {
            const QVariantMap item = detail.at(i).toMap();
            QCOMPARE(item.value("priceTotal"), QVariant(QString("")));
            QCOMPARE(item.value("taxAmount"), QVariant(QString("")));
            QCOMPARE(item.value("id").toInt(), fixed ? i + 1 : 1);
        }
        const QVariantMap second = detail.value(1).toMap();
        if (fixed) {
            // Descriptions stay the tender's; prices, tax, remarks and PDN are the bidder's.
            QCOMPARE(second.value("name"), QVariant("Barang 2"));
            QCOMPARE(second.value("volume1"), QVariant(2));
            QCOMPARE(second.value("pdn"), QVariant(40.0));
            if (changes.contains("D9")) {
                QCOMPARE(second.value("price"), QVariant(2500.5));
                QCOMPARE(second.value("tax"), QVariant(QString("11"))); // a number stored as text
                QCOMPARE(second.value("remark"), QVariant("siap"));
            } else {
                QCOMPARE(second.value("price"), QVariant(2000.0));
                QCOMPARE(second.value("tax"), QVariant(11.0));
            }
        } else {
            QCOMPARE(second.value("name"), QVariant("Barang 2"));
            QCOMPARE(second.value("unit1"), QVariant("unit"));
            QCOMPARE(second.value("volume1"), QVariant(2.0));
            const QVariantMap added = detail.value(2).toMap();
            QCOMPARE(added.value("name"), QVariant("Baru"));
            QCOMPARE(added.value("price"), QVariant(7.0));
            QVERIFY(!added.value("tax").isValid());
        }
    }

    void parseRefusals()
    {
        CoreFixture f;
        QCOMPARE(f.core->parseXlsx(kMeta, items(1)), QVariantMap());
        f.screen.chosenOpenFile = f.ws.filePath("hilang.xlsx");
        QCOMPARE(f.core->parseXlsx(kMeta, items(1)), QVariantMap({ { "error", " Berkas tidak ditemukan" } }));
        f.screen.chosenOpenFile = f.ws.writeFile("bukan.xlsx", "Jenis barang/jasa;Satuan\n");
        QCOMPARE(
            f.core->parseXlsx(kMeta, items(1)), QVariantMap({ { "error", " Berkas memiliki format yang salah" } }));
        f.screen.chosenOpenFile = f.ws.makeDir("folder.xlsx");
        QCOMPARE(f.core->parseXlsx(kMeta, items(1)), QVariantMap({ { "error", " Berkas tidak dapat dibaca" } }));
    }
};

QTEST_MAIN(SpreadsheetsTest)
#include "tst_spreadsheets.moc"
