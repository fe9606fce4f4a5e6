// Workbook reader and writer: any bytes must open as a workbook or fail with a reason, never
// crash, hang or grow without bound; what opens can be edited and saved into the output folder.
#include "FuzzFolder.h"
#include "Workbook.h"

#include <QLoggingCategory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("quelto.*=false"));
        return true;
    }();
    Q_UNUSED(quiet)
    const QString name = QStringLiteral("buku.xlsx");
    folder.write(name, data, size);

    Workbook book;
    if (book.open(folder.input(name))) {
        for (const char* ref : { "A1", "A7", "I7", "A8", "C8", "D9", "B2" })
            (void)book.value(QLatin1String(ref)).toString();
        (void)book.writeValue(QStringLiteral("A1"), QStringLiteral("Satker - Lelang"));
        (void)book.setFont(QStringLiteral("A1"), QStringLiteral("Calibri"), 11);
        (void)book.writeValue(QStringLiteral("C8"), 2.5, QStringLiteral("#,##0.00"));
        (void)book.writeFormula(QStringLiteral("F8"), QStringLiteral("=(C8*D8)*E8/100"), QStringLiteral("0.000"));
        (void)book.writeValue(QStringLiteral("B3"), QStringLiteral("teks"));
        if (book.saveAs(folder.output() + QStringLiteral("/salinan.xlsx"))) {
            Workbook again;
            if (!again.open(folder.output() + QStringLiteral("/salinan.xlsx")))
                std::abort(); // what we wrote must open again
        }
    }
    folder.checkAndClean(name);
    return 0;
}
