/*
 * Parses workbook XML with QXmlStreamReader in one forward pass. readSharedStrings turns each si
 * item into one entry of a string list. readSheet then walks a worksheet, collecting column
 * styles, custom row styles and cell values into a SheetContent. The shared strings must be read
 * first, because cells of type s hold an index into that list. Every helper reports trouble
 * through raiseError on the reader, which makes more() false and so ends each loop, and finish
 * turns that state into a message with the line number.
 */
#include "SheetReader.h"
#include "WorkbookFormat.h"
#include "XmlTree.h"

#include <QXmlStreamReader>

namespace {

bool isStart(const QXmlStreamReader& reader, const char* local)
{
    return reader.isStartElement() && reader.name() == QLatin1String(local);
}

bool isEnd(const QXmlStreamReader& reader, const char* local)
{
    return reader.isEndElement() && reader.name() == QLatin1String(local);
}

bool more(const QXmlStreamReader& reader)
{
    return !reader.atEnd() && !reader.hasError();
}

// A non-negative index attribute; absent gives fallback, anything else an error on the reader.
int indexAttribute(QXmlStreamReader& reader, const char* name, int fallback)
{
    // An empty attribute is treated like an absent one. A text such as "x" or "-2" raises the
    // error yet still returns the parsed value (0 or -2); the loops around the call end on their
    // next more() check.
    const QStringRef text = reader.attributes().value(QLatin1String(name));
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        reader.raiseError(QStringLiteral("attribute %1 is not an index: %2").arg(QLatin1String(name), text));
    return value;
}

bool finish(const QXmlStreamReader& reader, QString& error)
{
    if (!reader.hasError())
        return true;
    error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
    return false;
}

} // namespace

SheetReader::SheetReader(QXmlStreamReader& reader, const QStringList& strings, SheetContent& content)
    : m_reader(reader)
    , m_strings(strings)
    , m_content(content)
{
}

bool SheetReader::readSharedStrings(const QByteArray& part, QStringList& strings, QString& error)
{
    QXmlStreamReader reader(part);
    strings.clear();
    // Only si start tags matter here; readStringItem consumes each item through its end, so the t
    // elements inside never reach this loop.
    while (more(reader)) {
        nextXmlToken(reader);
        if (isStart(reader, "si"))
            strings.append(readStringItem(reader));
    }
    return finish(reader, error);
}

bool SheetReader::readSheet(const QByteArray& part, const QStringList& strings, SheetContent& content, QString& error)
{
    QXmlStreamReader reader(part);
    content = SheetContent();
    SheetReader sheet(reader, strings, content);
    // A worksheet without sheetData is rejected even when it is otherwise well formed.
    bool seenCells = false;
    while (more(reader)) {
        nextXmlToken(reader);
        if (isStart(reader, "col"))
            sheet.readColumn();
        else if (isStart(reader, "sheetData"))
            seenCells = true;
        else if (isStart(reader, "row"))
            sheet.readRow();
    }
    if (!reader.hasError() && !seenCells)
        reader.raiseError(QStringLiteral("the part holds no cell table"));
    return finish(reader, error);
}

void SheetReader::readColumn()
{
    // Without min the range starts at 0 and is dropped by the check below; without max it covers
    // one column. Example: min=2, max=4, style=7 appends {2, 4, 7}, and a max above
    // WorkbookFormat::maxColumn is cut down to it.
    const int first = indexAttribute(m_reader, "min", 0);
    const int last = indexAttribute(m_reader, "max", first);
    const int style = indexAttribute(m_reader, "style", -1);
    if (style >= 0 && first > 0 && last >= first)
        m_content.columnStyles.append({ first, qMin(last, WorkbookFormat::maxColumn), style });
}

void SheetReader::readRow()
{
    // A row without r follows the previous one, so rows written as 1, (none), 5, (none) read as 1,
    // 2, 5, 6.
    const int row = indexAttribute(m_reader, "r", m_lastRow + 1);
    if (row < 1 || row > WorkbookFormat::maxRow)
        m_reader.raiseError(QStringLiteral("row number out of range"));
    m_lastRow = row;
    const QStringRef custom = m_reader.attributes().value(QLatin1String("customFormat"));
    const int style = indexAttribute(m_reader, "s", -1);
    // A row style counts only when customFormat is 1 or true; otherwise s is read and ignored.
    if (style >= 0 && (custom == QLatin1String("1") || custom == QLatin1String("true")))
        m_content.rowStyles.insert(row, style);
    // Column numbering restarts for each row.
    int lastColumn = 0;
    // Reads the row's children until its end tag: each c goes to readCell, and any other child is
    // skipped whole, so its inner elements never reach the cell check.
    while (more(m_reader)) {
        nextXmlToken(m_reader);
        if (isStart(m_reader, "c"))
            readCell(row, lastColumn);
        else if (m_reader.isStartElement())
            m_reader.skipCurrentElement();
        else if (isEnd(m_reader, "row"))
            return;
    }
}

void SheetReader::readCell(int row, int& lastColumn)
{
    CellRef ref;
    const QStringRef r = m_reader.attributes().value(QLatin1String("r"));
    // With no r the cell sits right of the previous cell in the row: after B3, a cell without r
    // becomes C3. A given r is taken as written, and lastColumn follows it.
    if (r.isEmpty()) {
        ref.row = row;
        ref.column = lastColumn + 1;
    } else {
        ref = CellRef::parse(r.toString());
    }
    if (!ref.isValid() || ref.column > WorkbookFormat::maxColumn) {
        m_reader.raiseError(QStringLiteral("cell reference out of range: %1").arg(r));
        return;
    }
    lastColumn = ref.column;
    const QString type = m_reader.attributes().value(QLatin1String("t")).toString();
    SheetContent::Cell cell;
    cell.style = indexAttribute(m_reader, "s", -1);
    QString stored;
    QString inlineText;
    bool hasStored = false;
    // Reads the cell's children up to </c>: v holds the stored text and is the inline string.
    // Anything else, a formula f for instance, is skipped, so only a formula's cached value is
    // kept.
    while (more(m_reader)) {
        nextXmlToken(m_reader);
        if (isStart(m_reader, "v")) {
            stored = m_reader.readElementText();
            hasStored = true;
        } else if (isStart(m_reader, "is")) {
            inlineText = readStringItem(m_reader);
        } else if (m_reader.isStartElement()) {
            m_reader.skipCurrentElement();
        } else if (isEnd(m_reader, "c")) {
            break;
        }
    }
    // A cell whose reading failed is not stored.
    if (m_reader.hasError())
        return;
    cell.value = cellValue(type, stored, hasStored, inlineText);
    m_content.cells.insert(ref.key(), cell);
}

QVariant SheetReader::cellValue(const QString& type, const QString& stored, bool hasStored, const QString& inlineText)
{
    // An inline string cell takes its text from is; a v is used only when is gave no text.
    if (type == QLatin1String("inlineStr"))
        return hasStored && inlineText.isEmpty() ? stored : inlineText;
    // A cell with no v that is not an inline string reads as a null QVariant, like a blank cell.
    if (!hasStored)
        return QVariant();
    if (type.isEmpty() || type == QLatin1String("n")) {
        // An empty or blank v on a number cell also reads as blank rather than as an error. A v
        // that is not a number raises the error, and the sheet read then fails as a whole.
        if (stored.trimmed().isEmpty())
            return QVariant();
        bool ok = false;
        const double number = stored.toDouble(&ok);
        if (!ok)
            m_reader.raiseError(QStringLiteral("a number cell holds %1").arg(stored.left(40)));
        return number;
    }
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = stored.toInt(&ok);
        // The index must lie inside the list from readSharedStrings: with three strings, "0" to
        // "2" are accepted, while "3" or "-1" raise an error.
        if (!ok || index < 0 || index >= m_strings.size()) {
            m_reader.raiseError(QStringLiteral("shared string %1 does not exist").arg(stored.left(40)));
            return QVariant();
        }
        return m_strings.at(index);
    }
    // Booleans accept 1, or true in any case; any other text, such as 0, reads as false.
    if (type == QLatin1String("b"))
        return stored.trimmed() == QLatin1String("1")
            || stored.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // Types str, e and d keep the stored text as it is, with no conversion.
    if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d"))
        return stored;
    m_reader.raiseError(QStringLiteral("unknown cell type %1").arg(type.left(20)));
    return QVariant();
}

// The text of a string item (<si> or <is>): plain text, or the runs of rich text one after
// another. Phonetic hints (<rPh>) are not part of the text.
QString SheetReader::readStringItem(QXmlStreamReader& reader)
{
    QString text;
    // The caller stands on the item's start tag, so depth starts at 1 and the loop ends on the
    // matching end tag. readElementText consumes a t element through its end tag, which this loop
    // then never sees; that is why depth drops by one after it. Text inside rPh is not added,
    // because phonetic counts how deep the reader is in such hints. Example:
    // <si><r><t>ab</t></r><r><t>c</t></r></si> gives "abc".
    int depth = 1;
    int phonetic = 0;
    while (depth > 0 && more(reader)) {
        nextXmlToken(reader);
        if (reader.isStartElement()) {
            ++depth;
            if (reader.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (reader.name() == QLatin1String("t") && phonetic == 0) {
                text += reader.readElementText();
                --depth;
            }
        } else if (reader.isEndElement()) {
            --depth;
            if (reader.name() == QLatin1String("rPh"))
                --phonetic;
        }
    }
    return text;
}
