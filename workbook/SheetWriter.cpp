/*
 * Streams a worksheet part from a QXmlStreamReader straight into a QXmlStreamWriter, copying each
 * token and merging a set of cell edits in on the way. run copies everything except sheetData and
 * dimension. processSheetData walks the rows and processRow the cells, while m_next advances
 * through the edits in step with them. Edits for rows or cells the file lacks are written by
 * flushRowsBefore and flushCellsBefore just before the first existing row or cell after them, and
 * the rest go before the closing tag. Edit keys hold the row above bit 16 and the column in the
 * low 16 bits, so the merge expects them in ascending key order: row first, then column.
 */
#include "SheetWriter.h"
#include "XmlTree.h"

#include <QLocale>

#include <climits>

namespace {

QString numberText(double number)
{
    // Gives the shortest text that reads back as the same double, so 0.1 is written as 0.1 and not
    // with a long tail of digits.
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

// "A1:I7" or "A1" as a first and last cell; false when the text is neither.
bool parseRange(const QString& text, CellRef& first, CellRef& last)
{
    // A single cell such as "B2" gives one part, which makes first and last the same cell; three
    // or more parts are rejected.
    const QStringList ends = text.split(QLatin1Char(':'));
    if (ends.size() > 2)
        return false;
    first = CellRef::parse(ends.first());
    last = CellRef::parse(ends.last());
    return first.isValid() && last.isValid();
}

} // namespace

bool SheetWriter::write(const QByteArray& sheet, const CellEdits& edits, QByteArray& out, QString& error)
{
    out.clear();
    SheetWriter writer(sheet, edits, out);
    return writer.run(error);
}

SheetWriter::SheetWriter(const QByteArray& sheet, const CellEdits& edits, QByteArray& out)
    : m_reader(sheet)
    , m_writer(&out)
    , m_edits(edits)
    , m_next(edits.cbegin())
{
    // With namespace processing off, names come back as written, prefixes included, and are copied
    // that way. That is why elements are recognised by passing the qualified name through
    // localXmlName.
    m_reader.setNamespaceProcessing(false);
}

bool SheetWriter::run(QString& error)
{
    while (!m_reader.atEnd() && !m_reader.hasError()) {
        nextXmlToken(m_reader);
        if (m_reader.isStartElement()
            && localXmlName(m_reader.qualifiedName().toString()) == QLatin1String("sheetData"))
            processSheetData();
        else if (m_reader.isStartElement()
            && localXmlName(m_reader.qualifiedName().toString()) == QLatin1String("dimension"))
            writeDimension();
        else if (!m_reader.hasError())
            copyToken();
    }
    // A part with no sheetData fails, just as it does when read by SheetReader.
    if (!m_reader.hasError() && !m_seenCells)
        m_reader.raiseError(QStringLiteral("the worksheet holds no cell table"));
    if (m_reader.hasError()) {
        error = QStringLiteral("worksheet line %1: %2").arg(m_reader.lineNumber()).arg(m_reader.errorString());
        return false;
    }
    return true;
}

void SheetWriter::copyToken()
{
    // Each token is rewritten with the writer's own calls, and text and attribute values are
    // escaped by the writer again. Token kinds that reach the default branch, such as a DTD or an
    // entity reference, produce no output.
    switch (m_reader.tokenType()) {
    case QXmlStreamReader::StartDocument:
        if (m_reader.isStandaloneDocument())
            m_writer.writeStartDocument(QStringLiteral("1.0"), true);
        else
            m_writer.writeStartDocument();
        break;
    case QXmlStreamReader::EndDocument:
        m_writer.writeEndDocument();
        break;
    case QXmlStreamReader::StartElement:
        m_writer.writeStartElement(m_reader.qualifiedName().toString());
        for (const QXmlStreamAttribute& a : m_reader.attributes())
            m_writer.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        break;
    case QXmlStreamReader::EndElement:
        // writeEndElement closes whatever element the writer opened last, so ends pair with starts
        // by order, not by name; each start this class writes needs exactly one end copied or
        // written later.
        m_writer.writeEndElement();
        break;
    case QXmlStreamReader::Characters:
        if (m_reader.isCDATA())
            m_writer.writeCDATA(m_reader.text().toString());
        else
            m_writer.writeCharacters(m_reader.text().toString());
        break;
    case QXmlStreamReader::Comment:
        m_writer.writeComment(m_reader.text().toString());
        break;
    case QXmlStreamReader::ProcessingInstruction:
        m_writer.writeProcessingInstruction(
            m_reader.processingInstructionTarget().toString(), m_reader.processingInstructionData().toString());
        break;
    default:
        break;
    }
}

// Copies what follows the current start element up to and including its end.
void SheetWriter::copyElementRest()
{
    // Starts at 1 because the reader is on the start tag. The end that brings depth to 0 is copied
    // too, leaving the reader on it. Example: for <cols><col/></cols>, the col start raises depth
    // to 2, its end lowers it to 1, and </cols> ends the loop after being copied.
    int depth = 1;
    while (depth > 0 && !m_reader.atEnd() && !m_reader.hasError()) {
        nextXmlToken(m_reader);
        if (m_reader.isStartElement())
            ++depth;
        else if (m_reader.isEndElement())
            --depth;
        copyToken();
    }
}

// The used range grows to take in the edited cells, so readers that trust it see them.
void SheetWriter::writeDimension()
{
    m_writer.writeStartElement(m_reader.qualifiedName().toString());
    for (const QXmlStreamAttribute& a : m_reader.attributes()) {
        QString value = a.value().toString();
        CellRef first;
        CellRef last;
        // Only the ref attribute is widened, and only when it parses as a range; otherwise it is
        // copied unchanged. Example: ref="A1:C3" with edits in B5 and E2 becomes "A1:E5".
        if (a.name() == QLatin1String("ref") && !m_edits.isEmpty() && parseRange(value, first, last)) {
            for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
                const int row = int(it.key() >> 16);
                const int column = int(it.key() & 0xffff);
                first.row = qMin(first.row, row);
                first.column = qMin(first.column, column);
                last.row = qMax(last.row, row);
                last.column = qMax(last.column, column);
            }
            value = first.toString() + QLatin1Char(':') + last.toString();
        }
        m_writer.writeAttribute(a.qualifiedName().toString(), value);
    }
    // The start tag was written by hand above, so this copies the children and the end tag.
    copyElementRest();
}

void SheetWriter::processSheetData()
{
    m_seenCells = true;
    const QString name = m_reader.qualifiedName().toString();
    // The prefix of sheetData, "x:" for "x:sheetData" or empty when unprefixed, is reused by tag()
    // for every row and cell element this class creates.
    m_prefix = name.left(name.size() - int(qstrlen("sheetData")));
    copyToken();
    int lastRow = 0;
    while (!m_reader.atEnd() && !m_reader.hasError()) {
        nextXmlToken(m_reader);
        if (m_reader.isStartElement() && localXmlName(m_reader.qualifiedName().toString()) == QLatin1String("row")) {
            bool ok = false;
            // A row without a usable r follows the previous row.
            int row = m_reader.attributes().value(QLatin1String("r")).toInt(&ok);
            if (!ok)
                row = lastRow + 1;
            // Edits in lower rows that the file lacks are written first, keeping the rows
            // ascending. Example: with rows 1 and 4 in the file and an edit in C3, a new row 3 is
            // written just before row 4.
            flushRowsBefore(row);
            // Rows without edits are copied whole, spans included.
            if (hasEditIn(row)) {
                processRow(row);
            } else {
                copyToken();
                copyElementRest();
            }
            lastRow = row;
        } else if (m_reader.isEndElement()) {
            flushRowsBefore(INT_MAX);
            copyToken();
            return;
        } else if (m_reader.isStartElement()) {
            copyToken();
            copyElementRest();
        } else {
            copyToken();
        }
    }
}

bool SheetWriter::hasEditIn(int row) const
{
    // Compares only the row half of the next edit's key.
    return m_next != m_edits.cend() && int(m_next.key() >> 16) == row;
}

void SheetWriter::processRow(int row)
{
    // The span hint would no longer cover the row's cells; it is optional, so it goes.
    m_writer.writeStartElement(m_reader.qualifiedName().toString());
    for (const QXmlStreamAttribute& a : m_reader.attributes())
        if (a.qualifiedName() != QLatin1String("spans"))
            m_writer.writeAttribute(a.qualifiedName().toString(), a.value().toString());
    int lastColumn = 0;
    while (!m_reader.atEnd() && !m_reader.hasError()) {
        nextXmlToken(m_reader);
        if (m_reader.isStartElement() && localXmlName(m_reader.qualifiedName().toString()) == QLatin1String("c")) {
            CellRef ref = CellRef::parse(m_reader.attributes().value(QLatin1String("r")).toString());
            // A cell with no r, or one that does not parse, takes this row and the column after
            // the previous cell.
            if (!ref.isValid()) {
                ref.row = row;
                ref.column = lastColumn + 1;
            }
            lastColumn = ref.column;
            // New cells for edited columns left of this cell are written before it.
            flushCellsBefore(row, ref.column);
            // The edit replaces the cell only when its key equals the cell's full reference;
            // otherwise the cell is copied as it stands.
            if (hasEditIn(row) && m_next.key() == ref.key()) {
                // The attributes are held in a local so that writeCell can take a pointer to them;
                // writeCell consumes the original cell through its end.
                const QXmlStreamAttributes original = m_reader.attributes();
                writeCell(ref, *m_next, &original);
                ++m_next;
            } else {
                copyToken();
                copyElementRest();
            }
        } else if (m_reader.isEndElement()) {
            // Cells and other children are consumed through their end tags, so this end is </row>;
            // edits further right in the row are appended before it.
            flushCellsBefore(row, INT_MAX);
            copyToken();
            return;
        } else if (m_reader.isStartElement()) {
            copyToken();
            copyElementRest();
        } else {
            copyToken();
        }
    }
}

void SheetWriter::flushRowsBefore(int row)
{
    // Each pass writes one whole new row carrying only r, holding every edit of that row, because
    // flushCellsBefore with INT_MAX takes all of them and so moves m_next on to the next row.
    while (m_next != m_edits.cend() && int(m_next.key() >> 16) < row) {
        const int newRow = int(m_next.key() >> 16);
        m_writer.writeStartElement(tag("row"));
        m_writer.writeAttribute(QStringLiteral("r"), QString::number(newRow));
        flushCellsBefore(newRow, INT_MAX);
        m_writer.writeEndElement();
    }
}

void SheetWriter::flushCellsBefore(int row, int column)
{
    // These cells have no original, so writeCell leaves the reader where it is.
    while (hasEditIn(row) && int(m_next.key() & 0xffff) < column) {
        CellRef ref;
        ref.row = row;
        ref.column = int(m_next.key() & 0xffff);
        writeCell(ref, *m_next, nullptr);
        ++m_next;
    }
}

// Writes the edited cell; with the original's attributes when it existed. The reader stands on
// the original cell's start and is left on its end.
void SheetWriter::writeCell(const CellRef& ref, const CellEdit& edit, const QXmlStreamAttributes* original)
{
    // r is always rewritten from ref, so a cell placed by position in the original gains an
    // explicit reference.
    m_writer.writeStartElement(tag("c"));
    m_writer.writeAttribute(QStringLiteral("r"), ref.toString());
    // An explicit style from the edit wins; otherwise the original's s is kept.
    QString style = edit.style >= 0 ? QString::number(edit.style) : QString();
    const bool keep = edit.content == CellEdit::Content::Keep;
    if (original) {
        // Other original attributes are copied, except t, which is dropped unless the content is
        // kept, because the new content sets its own type or none.
        for (const QXmlStreamAttribute& a : *original) {
            const QString name = a.qualifiedName().toString();
            if (name == QLatin1String("s") && style.isEmpty())
                style = a.value().toString();
            else if (name != QLatin1String("r") && name != QLatin1String("s") && (keep || name != QLatin1String("t")))
                m_writer.writeAttribute(name, a.value().toString());
        }
    }
    // Style 0 is the default, so s="0" is left out, just like an empty style.
    if (!style.isEmpty() && style != QLatin1String("0"))
        m_writer.writeAttribute(QStringLiteral("s"), style);
    // Keep with an original changes only the attributes: the original value, formula or inline
    // text is copied as it was.
    if (keep && original) {
        copyElementRest();
        return;
    }
    // A number needs no t, since a cell without one reads as a number. Empty, and Keep without an
    // original, reach the default branch and give a cell with no content.
    switch (edit.content) {
    case CellEdit::Content::Number:
        m_writer.writeTextElement(tag("v"), numberText(edit.number));
        break;
    case CellEdit::Content::Boolean:
        m_writer.writeAttribute(QStringLiteral("t"), QStringLiteral("b"));
        m_writer.writeTextElement(tag("v"), edit.boolean ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case CellEdit::Content::Text:
        m_writer.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
        m_writer.writeStartElement(tag("is"));
        m_writer.writeStartElement(tag("t"));
        // xml:space="preserve" keeps leading and trailing spaces of the text.
        m_writer.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        m_writer.writeCharacters(xmlSafeText(edit.text));
        m_writer.writeEndElement();
        m_writer.writeEndElement();
        break;
    case CellEdit::Content::Formula:
        // No cached result: the program that opens the workbook computes it.
        m_writer.writeTextElement(tag("f"), xmlSafeText(edit.text));
        break;
    default:
        break;
    }
    m_writer.writeEndElement();
    // The original's children are skipped, not copied, which leaves the reader on its end tag as
    // processRow expects.
    if (original)
        m_reader.skipCurrentElement();
}
