/*
 * Makes and inspects spreadsheet workbooks for tests. read and fill run a Python probe script
 * under /usr/bin/python3 with openpyxl, passing JSON and paths as arguments and reading standard
 * output. writeZip and workbookParts build a minimal one-sheet workbook from XML parts with
 * libzip, without Python. Tests call unavailableReason first so they can skip when the interpreter
 * or openpyxl is missing.
 */
#include "WorkbookProbe.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

#include <zip.h>

namespace {

const QString python = QStringLiteral("/usr/bin/python3");

QString probeScript()
{
    // The folder comes from the QUELTO_TEST_SUPPORT_DIR macro given at build time.
    return QStringLiteral(QUELTO_TEST_SUPPORT_DIR "/workbook_probe.py");
}

bool run(const QStringList& arguments, QByteArray* out)
{
    QProcess process;
    process.start(python, QStringList { probeScript() } + arguments);
    // A timeout after 60 seconds, a crash or a nonzero exit code all count as failure. Standard
    // error is logged, and standard output is ignored.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("openpyxl: %s", process.readAllStandardError().constData());
        return false;
    }
    // out may be null when only success matters, as in fill().
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

} // namespace

namespace WorkbookProbe {

QString unavailableReason()
{
    // Checks that the interpreter exists before trying the import, so each case gets its own
    // message.
    if (!QFileInfo(python).isExecutable())
        return QStringLiteral("the system Python is not installed");
    QProcess process;
    process.start(python, { QStringLiteral("-c"), QStringLiteral("import openpyxl") });
    // An import that times out or fails reports openpyxl as missing; an empty string means both
    // checks passed.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("python3-openpyxl is not installed (scripts/setup installs it)");
    return QString();
}

QJsonObject read(const QString& workbook, const QStringList& refs)
{
    QByteArray out;
    // The arguments are the subcommand, the workbook path, then one argument per cell reference. A
    // failed run gives an empty object, as does output that does not parse to a JSON object.
    if (!run(QStringList { QStringLiteral("read"), workbook } + refs, &out))
        return QJsonObject();
    return QJsonDocument::fromJson(out).object();
}

bool fill(const QString& templatePath, const QString& out, const QVariantMap& cells)
{
    // The whole cell map goes to the script as one compact JSON argument after the two paths.
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(cells)).toJson(QJsonDocument::Compact);
    return run({ QStringLiteral("fill"), templatePath, out, QString::fromUtf8(json) }, nullptr);
}

bool writeZip(const QString& path, const QMap<QString, QByteArray>& parts)
{
    int error = 0;
    // ZIP_TRUNCATE discards whatever an existing file at path held.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        // The buffer source borrows the QByteArray data without copying, and libzip reads it at
        // zip_close, so parts must stay alive until then.
        zip_source_t* source = zip_source_buffer(archive, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        if (!source || zip_file_add(archive, it.key().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // On any failure the archive is discarded without writing, and false is returned.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // The parts are written only here, so a write error shows up as a failed close.
    return zip_close(archive) == 0;
}

// Returns a map from archive path to XML. The root relationship points to xl/workbook.xml, whose
// rId1 points to sheet1.
QMap<QString, QByteArray> workbookParts(const QByteArray& sheetData, const QByteArray& strings)
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    QMap<QString, QByteArray> parts;
    parts.insert(QStringLiteral("[Content_Types].xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "</Types>");
    parts.insert(QStringLiteral("_rels/.rels"),
        "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel
            + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    parts.insert(QStringLiteral("xl/workbook.xml"),
        "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel
            + "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    QByteArray rels = "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel
        + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    // Without strings, no shared string part or rId2 relationship is written, so sheetData should
    // not refer to shared strings.
    if (!strings.isEmpty()) {
        rels += "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.insert(QStringLiteral("xl/sharedStrings.xml"), "<sst xmlns=\"" + main + "\">" + strings + "</sst>");
    }
    // Closed here so the optional rId2 entry can be appended first.
    parts.insert(QStringLiteral("xl/_rels/workbook.xml.rels"), rels + "</Relationships>");
    parts.insert(QStringLiteral("xl/worksheets/sheet1.xml"),
        "<worksheet xmlns=\"" + main + "\"><sheetData>" + sheetData + "</sheetData></worksheet>");
    return parts;
}

} // namespace WorkbookProbe
