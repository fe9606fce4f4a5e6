// Times opening hostile and ordinary workbooks and shows the peak memory of each:
//   bench_workbook            one line per case: wall and CPU seconds per open, peak resident MB
// The cases are made in a temporary folder by one process (bench_workbook make FOLDER) and each
// is opened by a process of its own (bench_workbook open FILE ROUNDS): Linux carries the peak
// of a parent into a child, so the parent stays small and making a case never counts.
#include "Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <zip.h>

#include <cstdio>

namespace {

// Namespace attributes shared by every part the writer below emits.
const QByteArray kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Writes a minimal workbook zip with these parts: package relationships, a workbook with one sheet
// "S", the workbook's relationships to the sheet and the shared strings, a shared-string table
// wrapping strings, and the sheet. The sheet is built from sheetData, unless sheetOverride is
// non-empty, in which case it is used verbatim. Returns false when any zip step fails.
bool writeBook(const QString& path, const QByteArray& sheetData, const QByteArray& strings,
    const QByteArray& sheetOverride = QByteArray())
{
    int error = 0;
    // ZIP_TRUNCATE replaces an existing file instead of adding to it.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    const QByteArray parts[][2] = {
        { "_rels/.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"r1\" Type=\""
                + kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>" },
        { "xl/workbook.xml",
            "<workbook " + kMain + " xmlns:r=\"" + kRel
                + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r1\"/></sheets></workbook>" },
        { "xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"r1\" Type=\""
                + kRel
                + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                  "<Relationship Id=\"r2\" Type=\""
                + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>" },
        { "xl/sharedStrings.xml", "<sst " + kMain + ">" + strings + "</sst>" },
        { "xl/worksheets/sheet1.xml",
            sheetOverride.isEmpty() ? "<worksheet " + kMain + "><sheetData>" + sheetData + "</sheetData></worksheet>"
                                    : sheetOverride },
    };
    for (const auto& p : parts) {
        // With freep 0, libzip reads the buffer without copying it or taking ownership, at
        // zip_close. The parts array lives until the function returns, past the close.
        zip_source_t* s = zip_source_buffer(z, p[1].constData(), zip_uint64_t(p[1].size()), 0);
        if (!s || zip_file_add(z, p[0].constData(), s, 0) < 0) {
            // Discards the archive without writing it.
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is the peak resident size in kilobytes, so dividing by 1024 gives MB.
    return double(usage.ru_maxrss) / 1024.0;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system CPU time, with the microsecond fields added as fractions of a second.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// In the child: opens the file rounds times and prints the result, wall and CPU time per open
// and peak memory.
int openRounds(const QString& path, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    bool opened = false;
    // Each round opens a fresh Workbook. Only the last round's result is printed.
    for (int i = 0; i < rounds; ++i) {
        Workbook book;
        opened = book.open(path);
    }
    std::printf("%-8s %8.3f s %8.3f s %8.1f MB\n", opened ? "opened" : "refused",
        double(timer.nsecsElapsed()) / 1e9 / rounds, (cpuSeconds() - cpuBefore) / rounds, peakMegabytes());
    return 0;
}

void measure(const char* name, const QString& path, int rounds)
{
    QProcess child;
    // Reruns this program in "open" mode, so each case's peak memory belongs to a process of its
    // own.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("open"), path, QString::number(rounds) });
    child.waitForFinished(-1);
    // The child's line already ends in a newline, so it follows the case name as it is.
    std::printf("%-38s %s", name, child.readAllStandardOutput().constData());
}

void makeCases(const QString& folder)
{
    QByteArray rows;
    // Rows 8 to 1007, so 1000 rows. Each has a shared string (index 0) in A, 2 in C and 1000.5 in
    // D.
    for (int r = 8; r < 1008; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
            + "\" t=\"s\"><v>0</v></c><c r=\"C" + QByteArray::number(r) + "\"><v>2</v></c><c r=\"D"
            + QByteArray::number(r) + "\"><v>1000.5</v></c></row>";
    writeBook(QDir(folder).filePath("rows.xlsx"), rows, "<si><t>Semen</t></si>");

    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY e0 \"laugh\">";
    // e0 is five characters and each later entity is ten references to the one before. e9
    // therefore expands to 10^9 copies, referenced once in an inline string cell.
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY e" + QByteArray::number(i) + " \""
            + QByteArray("&e" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    bomb += "]><worksheet " + kMain
        + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&e9;</t></is></c></row></sheetData></worksheet>";
    // The hostile sheet goes in as sheetOverride, so the empty sheetData is not used.
    writeBook(QDir(folder).filePath("bomb.xlsx"), QByteArray(), "<si><t>a</t></si>", bomb);

    const QByteArray item = "<si><t>Harga satuan</t></si>";
    // The item is 28 bytes, so 15*1024*1024/28 gives 561737 copies, just under 15 MiB of shared
    // strings.
    const QByteArray many = item.repeated(15 * 1024 * 1024 / item.size());
    writeBook(QDir(folder).filePath("15mb.xlsx"), "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>", many);

    // 104857600/28 gives 3744914 copies, just under 100 MiB.
    const QByteArray huge = item.repeated(100 * 1024 * 1024 / item.size());
    writeBook(QDir(folder).filePath("100mb.xlsx"), "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>", huge);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Turns off every quelto.* log category, so only the table reaches the output.
    QLoggingCategory::setFilterRules(QStringLiteral("quelto.*=false"));
    // The two child modes; any other invocation runs as the parent below.
    if (argc == 4 && qstrcmp(argv[1], "open") == 0)
        return openRounds(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    if (argc == 3 && qstrcmp(argv[1], "make") == 0) {
        makeCases(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    QTemporaryDir dir;
    QProcess maker;
    // The cases are made in a child, so building them never raises the parent's peak, which later
    // children would carry.
    maker.start(QCoreApplication::applicationFilePath(), { QStringLiteral("make"), dir.path() });
    maker.waitForFinished(-1);
    std::printf("%-38s %-8s %10s %10s %11s\n", "case", "result", "wall/open", "CPU/open", "peak RSS");
    // A file that does not exist measures the bare process that every other line includes.
    measure("(a missing file: the process alone)", dir.filePath("none.xlsx"), 1);
    measure("1000 item rows", dir.filePath("rows.xlsx"), 20);
    measure("entity expansion (10^9 laughs)", dir.filePath("bomb.xlsx"), 20);
    measure("15 MB shared strings (under the bound)", dir.filePath("15mb.xlsx"), 3);
    measure("100 MB shared strings", dir.filePath("100mb.xlsx"), 3);
    return 0;
}
