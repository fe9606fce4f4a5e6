/*
 * Finds the archive paths of the workbook, its first worksheet, its shared strings and its styles
 * by following relationship parts. locate() reads the package relationships for the workbook part,
 * then the workbook's relationships and its sheet list. The first listed sheet's id picks the
 * worksheet, and the other two parts are picked by how their relationship type ends. When the
 * workbook's relationships are missing or unreadable, default part names stand in.
 */
#include "WorkbookParts.h"
#include "WorkbookFormat.h"
#include "XmlTree.h"
#include "ZipArchive.h"

#include <QHash>

namespace {

struct Relationship {
    QString type;
    QString target;
};

// The relationships part lies in a "_rels" folder beside the part: "xl/workbook.xml" gives
// "xl/_rels/workbook.xml.rels".
QString relationshipsOf(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QLatin1String("_rels/") + part.mid(slash + 1) + QLatin1String(".rels");
}

// The internal relationships of a part by id; empty when it has none or they are unreadable.
QHash<QString, Relationship> readRelationships(const ZipArchive& archive, const QString& part)
{
    QHash<QString, Relationship> result;
    QByteArray bytes;
    XmlDocument document;
    QString ignored;
    // An empty part stands for the package itself, whose relationships lie at the root.
    const QString relsPart
        = part.isEmpty() ? QString::fromLatin1(WorkbookFormat::rootRelationships) : relationshipsOf(part);
    if (archive.read(relsPart, WorkbookFormat::maxSmallPartSize, bytes) != ZipArchive::Read::Ok
        || !document.parse(bytes, ignored))
        return result;
    // External targets and targets that resolve to "" are skipped; a repeated Id replaces the
    // earlier entry.
    for (const XmlNode* r : document.root.elements()) {
        if (r->localName() != QLatin1String("Relationship")
            || r->attribute(QStringLiteral("TargetMode")) == QLatin1String("External"))
            continue;
        const QString target = WorkbookParts::resolve(part, r->attribute(QStringLiteral("Target")));
        if (!target.isEmpty())
            result.insert(r->attribute(QStringLiteral("Id")), { r->attribute(QStringLiteral("Type")), target });
    }
    return result;
}

// The first match in the hash's iteration order is returned.
QString targetOfType(const QHash<QString, Relationship>& relationships, const char* type)
{
    for (const Relationship& r : relationships)
        if (r.type.endsWith(QLatin1String(type)))
            return r.target;
    return QString();
}

// The relationship id of the first sheet the workbook lists, or "".
QString firstSheetId(const ZipArchive& archive, const QString& workbook, QString& error)
{
    QByteArray bytes;
    XmlDocument document;
    if (archive.read(workbook, WorkbookFormat::maxSmallPartSize, bytes) != ZipArchive::Read::Ok) {
        error = QStringLiteral("the workbook part cannot be read");
        return QString();
    }
    if (!document.parse(bytes, error))
        return QString();
    // Only the first sheet element counts; attribute() matches by local name, so "r:id" answers
    // "id".
    const XmlNode* sheets = document.root.child(QStringLiteral("sheets"));
    const XmlNode* sheet = sheets ? sheets->child(QStringLiteral("sheet")) : nullptr;
    if (!sheet)
        error = QStringLiteral("the workbook lists no sheet");
    return sheet ? sheet->attribute(QStringLiteral("id")) : QString();
}

} // namespace

// A relative target starts from the source's folder. Only as many segments are kept as the source
// has slashes, so "xl/workbook.xml" keeps ["xl"], and "../media/a.png" then gives "media/a.png".
// "." is dropped, ".." removes a segment, and ".." above the root gives "".
QString WorkbookParts::resolve(const QString& source, const QString& target)
{
    QStringList path;
    if (!target.startsWith(QLatin1Char('/')))
        path = source.split(QLatin1Char('/'), Qt::SkipEmptyParts).mid(0, source.count(QLatin1Char('/')));
    for (const QString& step : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("..")) {
            if (path.isEmpty())
                return QString();
            path.removeLast();
        } else if (step != QLatin1String(".")) {
            path.append(step);
        }
    }
    return path.join(QLatin1Char('/'));
}

bool WorkbookParts::locate(const ZipArchive& archive, QString& error)
{
    workbook = targetOfType(readRelationships(archive, QString()), WorkbookFormat::officeDocumentType);
    if (workbook.isEmpty())
        workbook = QString::fromLatin1(WorkbookFormat::defaultWorkbookPart);
    if (!archive.contains(workbook)) {
        error = QStringLiteral("the archive holds no workbook");
        return false;
    }
    const QHash<QString, Relationship> relationships = readRelationships(archive, workbook);
    // An empty id without an error (a sheet with no id attribute) is not refused here; the lookup
    // below decides.
    const QString sheetId = firstSheetId(archive, workbook, error);
    if (sheetId.isEmpty() && !error.isEmpty())
        return false;
    // Without workbook relationships the default names are used; the contains() checks below still
    // decide whether each part exists.
    if (relationships.isEmpty()) {
        sheet = QString::fromLatin1(WorkbookFormat::defaultSheetPart);
        sharedStrings = QString::fromLatin1(WorkbookFormat::defaultSharedStringsPart);
        styles = QString::fromLatin1(WorkbookFormat::defaultStylesPart);
    } else {
        const Relationship first = relationships.value(sheetId);
        // A first sheet of any other relationship type, such as a chartsheet, leaves sheet empty
        // and fails below.
        sheet = first.type.endsWith(QLatin1String(WorkbookFormat::worksheetType)) ? first.target : QString();
        sharedStrings = targetOfType(relationships, WorkbookFormat::sharedStringsType);
        styles = targetOfType(relationships, WorkbookFormat::stylesType);
    }
    if (sheet.isEmpty() || !archive.contains(sheet)) {
        error = QStringLiteral("the first sheet of the workbook is not a worksheet in the archive");
        return false;
    }
    // A missing optional part becomes "", meaning the workbook has none.
    if (!archive.contains(sharedStrings))
        sharedStrings.clear();
    if (!archive.contains(styles))
        styles.clear();
    return true;
}
