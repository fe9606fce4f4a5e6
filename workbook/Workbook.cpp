/*
 * Loads a workbook file into memory, reads the shared strings and one sheet into m_content,
 * collects cell edits in m_edits and writes them into a copy of the file. open keeps the raw file
 * bytes in m_bytes and the located part names in m_parts. saveAs rebuilds the archive from those
 * bytes, replacing only the parts produced by applyEdits. Failures go through fail, which records
 * a Failure kind and a message for the caller and returns false.
 */
#include "Workbook.h"
#include "SheetReader.h"
#include "SheetWriter.h"
#include "StyleSheet.h"
#include "WorkbookFormat.h"
#include "WorkbookLogging.h"
#include "XmlTree.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>

bool Workbook::fail(Failure failure, const QString& error)
{
    // Returning false lets each caller end with return fail(...).
    m_failure = failure;
    m_error = error;
    qCDebug(lcWorkbook) << "Workbook:" << m_path << error;
    return false;
}

bool Workbook::readPart(const QString& name, qint64 limit, QByteArray& out)
{
    // A missing part gets its own message; any other outcome reports the archive's error text.
    switch (m_archive.read(name, limit, out)) {
    case ZipArchive::Read::Ok:
        return true;
    case ZipArchive::Read::Missing:
        return fail(Failure::BadFormat, QStringLiteral("%1 is missing").arg(name));
    default:
        return fail(Failure::BadFormat, m_archive.errorString());
    }
}

bool Workbook::open(const QString& path)
{
    m_path = path;
    // Edits, content and shared strings from an earlier open are discarded before the new file is
    // read.
    m_failure = Failure::None;
    m_error.clear();
    m_edits.clear();
    m_content = SheetContent();
    m_sharedStrings.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(Failure::FileError, file.errorString());
    // The size is checked before readAll, so an oversized file is never loaded.
    if (file.size() > WorkbookFormat::maxFileSize)
        return fail(Failure::BadFormat, QStringLiteral("the file is larger than a workbook can be"));
    m_bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(Failure::FileError, file.errorString());
    if (!m_archive.open(m_bytes))
        return fail(Failure::BadFormat, QStringLiteral("not a zip archive: ") + m_archive.errorString());
    m_parts = WorkbookParts();
    if (!m_parts.locate(m_archive, m_error))
        return fail(Failure::BadFormat, m_error);
    QByteArray part;
    // Shared strings are optional, but they must be read before the sheet because string cells
    // refer to them by index.
    if (!m_parts.sharedStrings.isEmpty()) {
        if (!readPart(m_parts.sharedStrings, WorkbookFormat::maxPartSize, part))
            return false;
        if (!SheetReader::readSharedStrings(part, m_sharedStrings, m_error))
            return fail(Failure::BadFormat, m_parts.sharedStrings + QLatin1String(": ") + m_error);
    }
    if (!readPart(m_parts.sheet, WorkbookFormat::maxPartSize, part))
        return false;
    if (!SheetReader::readSheet(part, m_sharedStrings, m_content, m_error))
        return fail(Failure::BadFormat, m_parts.sheet + QLatin1String(": ") + m_error);
    return true;
}

QVariant Workbook::value(const QString& ref) const
{
    const CellRef cell = CellRef::parse(ref);
    return cell.isValid() ? m_content.value(cell) : QVariant();
}

CellEdit* Workbook::edit(const QString& ref)
{
    const CellRef cell = CellRef::parse(ref);
    if (!cell.isValid() || m_bytes.isEmpty())
        return nullptr;
    // Creates a default edit for a cell not yet edited; later calls for the same reference reach
    // the same entry, so they add to what earlier calls set.
    return &m_edits[cell.key()];
}

bool Workbook::writeValue(const QString& ref, const QVariant& value, const QString& numberFormat)
{
    CellEdit* cell = edit(ref);
    if (!cell)
        return false;
    const int type = value.userType();
    // Bool is tested first. A number that is NaN or infinite fails the isfinite test and is
    // written as text.
    const bool numeric = type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
        || type == QMetaType::UInt || type == QMetaType::LongLong || type == QMetaType::ULongLong;
    // Text is cleared so that a formula set earlier on the same cell leaves nothing behind.
    cell->text.clear();
    // A null value, such as an invalid QVariant or a null QString, makes the cell empty.
    if (!value.isValid() || value.isNull()) {
        cell->content = CellEdit::Content::Empty;
    } else if (type == QMetaType::Bool) {
        cell->content = CellEdit::Content::Boolean;
        cell->boolean = value.toBool();
    } else if (numeric && std::isfinite(value.toDouble())) {
        cell->content = CellEdit::Content::Number;
        cell->number = value.toDouble();
    } else {
        cell->content = CellEdit::Content::Text;
        cell->text = value.toString();
    }
    // An empty numberFormat keeps any format set by an earlier call.
    if (!numberFormat.isEmpty())
        cell->numberFormat = numberFormat;
    return true;
}

bool Workbook::writeFormula(const QString& ref, const QString& formula, const QString& numberFormat)
{
    CellEdit* cell = edit(ref);
    if (!cell)
        return false;
    cell->content = CellEdit::Content::Formula;
    // Only one leading '=' is dropped: "=SUM(A1:A3)" is stored as "SUM(A1:A3)".
    cell->text = formula.startsWith(QLatin1Char('=')) ? formula.mid(1) : formula;
    if (!numberFormat.isEmpty())
        cell->numberFormat = numberFormat;
    return true;
}

bool Workbook::setFont(const QString& ref, const QString& family, double pointSize)
{
    // !(pointSize > 0) also rejects NaN, which fails every comparison.
    CellEdit* cell = family.isEmpty() || !(pointSize > 0) ? nullptr : edit(ref);
    if (!cell)
        return false;
    cell->fontFamily = family;
    cell->fontSize = pointSize;
    return true;
}

bool Workbook::resolveStyles(QMap<QString, QByteArray>& parts)
{
    StyleSheet styles;
    bool changed = false;
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it) {
        CellRef ref;
        ref.row = int(it.key() >> 16);
        ref.column = int(it.key() & 0xffff);
        // Each edit first gets the cell's current style, so edits without a number format or font
        // keep their look.
        const int base = m_content.styleAt(ref);
        it->style = base;
        if (it->numberFormat.isEmpty() && it->fontFamily.isEmpty())
            continue;
        // The styles part is read only for the first edit that needs a derived format; without
        // such edits it is not put into parts and stays as it was.
        if (!changed) {
            QByteArray part;
            if (m_parts.styles.isEmpty())
                return fail(Failure::BadFormat, QStringLiteral("the workbook has no style sheet"));
            if (!readPart(m_parts.styles, WorkbookFormat::maxSmallPartSize, part))
                return false;
            if (!styles.parse(part, m_error))
                return fail(Failure::BadFormat, m_parts.styles + QLatin1String(": ") + m_error);
            changed = true;
        }
        // derive reuses a format it already made for the same base and settings.
        it->style = styles.derive(base, it->numberFormat, it->fontFamily, it->fontSize, m_error);
        if (it->style < 0)
            return fail(Failure::BadFormat, m_error);
    }
    if (changed)
        parts.insert(m_parts.styles, styles.toBytes());
    return true;
}

// Formulas are written without a result; the workbook asks the opening program to compute
// every formula rather than show stale or missing results.
bool Workbook::markForRecalculation(QMap<QString, QByteArray>& parts)
{
    QByteArray part;
    XmlDocument workbook;
    if (!readPart(m_parts.workbook, WorkbookFormat::maxSmallPartSize, part))
        return false;
    if (!workbook.parse(part, m_error))
        return fail(Failure::BadFormat, m_parts.workbook + QLatin1String(": ") + m_error);
    XmlNode* calculation = workbook.root.child(QStringLiteral("calcPr"));
    if (!calculation) {
        // Its place among the workbook's children is fixed: before these.
        static const QStringList later = { "oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr",
            "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst" };
        // Without any of those elements, calcPr goes at the end.
        int at = workbook.root.children.size();
        for (int i = 0; i < workbook.root.children.size(); ++i)
            if (workbook.root.children.at(i).isElement()
                && later.contains(workbook.root.children.at(i).localName().toString())) {
                at = i;
                break;
            }
        XmlNode created;
        created.name = workbook.root.prefix() + QLatin1String("calcPr");
        workbook.root.children.insert(at, created);
        // The pointer is taken after the insert, since inserting may move the children.
        calculation = &workbook.root.children[at];
    }
    // fullCalcOnLoad asks the opening program to recompute all formulas.
    calculation->setAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
    parts.insert(m_parts.workbook, workbook.toBytes());
    return true;
}

bool Workbook::applyEdits(QMap<QString, QByteArray>& parts)
{
    // Styles come first because the writer puts each edit's resolved style into its cell.
    if (!resolveStyles(parts))
        return false;
    QByteArray sheet;
    QByteArray written;
    if (!readPart(m_parts.sheet, WorkbookFormat::maxPartSize, sheet))
        return false;
    if (!SheetWriter::write(sheet, m_edits, written, m_error))
        return fail(Failure::BadFormat, m_error);
    parts.insert(m_parts.sheet, written);
    // One formula among the edits is enough to mark the workbook.
    for (const CellEdit& e : m_edits)
        if (e.content == CellEdit::Content::Formula)
            return markForRecalculation(parts);
    return true;
}

bool Workbook::saveAs(const QString& path)
{
    m_failure = Failure::None;
    if (m_bytes.isEmpty())
        return fail(Failure::BadFormat, QStringLiteral("no workbook is open"));
    QMap<QString, QByteArray> parts;
    // Without edits, parts stays empty and the archive is rewritten with its original parts.
    if (!m_edits.isEmpty() && !applyEdits(parts))
        return false;
    QByteArray bytes;
    if (!ZipArchive::rewrite(m_bytes, parts, bytes, m_error))
        return fail(Failure::BadFormat, m_error);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit; cancelWriting
    // discards it, so the target stays as it was. The message is taken before cancelWriting.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString error = path + QLatin1String(": ") + file.errorString();
        file.cancelWriting();
        return fail(Failure::FileError, error);
    }
    return true;
}
