/*
 * Builds and reads the price-offer workbook. write() opens the shipped template, puts the tender
 * title in A1 and writes each element of data as one row from row 8, mapping its column letters to
 * cells through writeCell(). read() refuses a file that is missing, unreadable, titled for another
 * tender or laid out with other row-7 headers than kColumns. Otherwise it reads rows from row 8
 * down until column A is blank. The A1 title and the header row tie a written workbook to the
 * checks of a later read.
 */
#include "PriceOfferBook.h"
#include "CoreLogging.h"
#include "Workbook.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const QString kMoney = QStringLiteral("#,##0.00");

// One table column: its letter, the exact header text row 7 must carry, and the item key that
// read() fills from it.
struct Column {
    const char* letter;
    const char* header;
    const char* key;
};

// The nine columns of row 7 and the item keys they are read into.
const Column kColumns[] = {
    { "A", "Jenis barang/jasa", "name" },
    { "B", "Satuan", "unit1" },
    { "C", "Volume", "volume1" },
    { "D", "Harga satuan (Rp.)", "price" },
    { "E", "Pajak (%)", "tax" },
    { "F", "Pajak (Rp.)", "taxAmount" },
    { "G", "Total (Rp.)", "priceTotal" },
    { "H", "Keterangan", "remark" },
    { "I", "PDN", "pdn" },
};

constexpr int kHeaderRow = 7;
constexpr int kFirstItemRow = 8;

QString cellRef(const char* letter, int row)
{
    return QLatin1String(letter) + QString::number(row);
}

// A "Decimal" cell: the number; an empty value leaves the cell empty, and a text that is no
// number is written as it is rather than as a zero the bidder never entered.
bool writeDecimal(Workbook& book, const QString& ref, const QVariant& value)
{
    if (!value.isValid() || value.isNull() || value.toString().trimmed().isEmpty())
        return book.writeValue(ref, QVariant(), kMoney);
    bool ok = false;
    // The text is trimmed before parsing, so " 1500.5 " is stored as the number 1500.5, while
    // "12abc" is stored as that text with the money format.
    const double number = value.toString().trimmed().toDouble(&ok);
    return book.writeValue(ref, ok ? QVariant(number) : value, kMoney);
}

bool writeCell(Workbook& book, const QString& column, int row, const QVariantMap& cell)
{
    const QString type = cell.value(QStringLiteral("type")).toString();
    const QString ref = column + QString::number(row);
    const QString r = QString::number(row);
    // A "Kunci" cell is left as the template has it and counts as written.
    if (type == QLatin1String("Kunci"))
        return true;
    if (type == QLatin1String("Decimal"))
        return writeDecimal(book, ref, cell.value(QStringLiteral("value")));
    // For row 8 this writes =(C8*D8)*E8/100, which is volume times unit price times the tax
    // percent. The price-total formula below adds that tax column F to volume times price.
    if (type == QLatin1String("TaxAmount"))
        return book.writeFormula(ref, QStringLiteral("=(C%1*D%1)*E%1/100").arg(r), kMoney);
    if (type == QLatin1String("PriceTotal"))
        return book.writeFormula(ref, QStringLiteral("=(C%1*D%1)+F%1").arg(r), kMoney);
    return book.writeValue(ref, cell.value(QStringLiteral("value")));
}

} // namespace

namespace PriceOfferBook {

QString templateName(bool fixed, bool showPDN)
{
    return QLatin1String(fixed ? "fixed" : "dynamic") + QLatin1String(showPDN ? "_pdn" : "") + QLatin1String(".xlsx");
}

QString suggestedFileName(const QVariantMap& meta, qint64 nowMs)
{
    // With lelangId "L1", userId "u7" and nowMs 1000 this gives "L1-u7-1000.xlsx"; a missing key
    // leaves its part empty.
    return meta.value(QStringLiteral("lelangId")).toString() + QLatin1Char('-')
        + meta.value(QStringLiteral("userId")).toString() + QLatin1Char('-') + QString::number(nowMs)
        + QStringLiteral(".xlsx");
}

QString title(const QVariantMap& meta)
{
    // read() compares A1 with this exact text, so workbooks written with a different title are
    // refused as another tender's.
    return meta.value(QStringLiteral("druvoName")).toString() + QStringLiteral(" - ")
        + meta.value(QStringLiteral("lelangName")).toString();
}

bool write(const QString& templatePath, const QString& target, const QVariantMap& meta, const QVariantList& data,
    QString& error)
{
    Workbook book;
    if (!book.open(templatePath)) {
        error = QStringLiteral("template %1: %2").arg(templatePath, book.errorString());
        return false;
    }
    book.writeValue(QStringLiteral("A1"), title(meta));
    book.setFont(QStringLiteral("A1"), QStringLiteral("Calibri"), 11);
    // Column keys are letters only: "A1" + row 8 would name another cell.
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]{1,3}$"));
    // Each element of data takes the next row even when it holds no valid cell, so element i
    // always lands in row 8 + i.
    int row = kFirstItemRow;
    for (const QVariant& element : data) {
        const QVariantMap columns = element.toMap();
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            // A key that is not one to three letters, or a failed cell write, is logged with the
            // key cut to 16 characters and skipped. The rest of the row and the remaining rows are
            // still written.
            if (!letters.match(it.key()).hasMatch() || !writeCell(book, it.key(), row, it.value().toMap()))
                qCWarning(lcCore) << "Core::generateXlsx() column skipped:" << it.key().left(16) << "row" << row;
        }
        ++row;
    }
    if (!book.saveAs(target)) {
        error = book.errorString();
        return false;
    }
    return true;
}

QVariantMap read(const QString& path, const QVariantMap& meta, const QVariantList& data, bool fixed)
{
    auto refusal = [](const QString& text) { return QVariantMap { { QStringLiteral("error"), text } }; };
    // Checks run in order and the first failing one decides the text: missing file, a file that
    // cannot be opened for reading, a file the workbook reader rejects, a wrong title, a wrong
    // header.
    if (!QFile::exists(path))
        return refusal(kNotFound);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refusal(kUnreadable);
    file.close();
    Workbook book;
    if (!book.open(path))
        return refusal(book.failure() == Workbook::Failure::FileError ? kUnreadable : kWrongFormat);
    if (book.value(QStringLiteral("A1")).toString() != title(meta))
        return refusal(kOtherTender);
    for (const Column& c : kColumns) {
        const QString header = book.value(cellRef(c.letter, kHeaderRow)).toString();
        if (header != QLatin1String(c.header)) {
            qCDebug(lcCore) << "Invalid .xlsx. This header " << header << "is invalid";
            return refusal(kWrongFormat);
        }
    }
    // In fixed mode only these keys are taken from the sheet; the other keys keep the values of
    // the matching element of data.
    static const QStringList fixedReads = { "price", "tax", "remark", "pdn" };
    QVariantList items;
    int index = 0;
    // Rows are read until column A is blank after trimming, so a blank name in the middle ends the
    // table there.
    for (int row = kFirstItemRow; !book.value(cellRef("A", row)).toString().trimmed().isEmpty(); ++row) {
        // In dynamic mode index stays 0, so each item starts from data's first element, or from an
        // empty map, before all nine sheet keys are set.
        QVariantMap item = data.value(index).toMap();
        for (const Column& c : kColumns) {
            const QString key = QLatin1String(c.key);
            // The two computed columns are set to "" instead of being read, so no tax or total
            // figure comes from the file.
            if (key == QLatin1String("priceTotal") || key == QLatin1String("taxAmount"))
                item.insert(key, QStringLiteral(""));
            else if (!fixed || fixedReads.contains(key))
                item.insert(key, book.value(cellRef(c.letter, row)));
        }
        items.append(item);
        if (fixed && ++index >= data.size())
            break;
    }
    // With 3 data items and only rows 8 and 9 filled, 2 < 3 gives kRowCountChanged. Rows beyond
    // data.size() are never read, because the loop above stops there.
    if (fixed && items.size() < data.size())
        return refusal(kRowCountChanged);
    return { { QStringLiteral("detail"), items } };
}

} // namespace PriceOfferBook
