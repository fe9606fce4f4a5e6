// Package header reader and the streaming checks of the data area: any bytes must give a
// result code, never a crash, and never a file outside the output folder.
#include "FuzzFolder.h"
#include "format/PaketRHSData.h"
#include "format/PaketRHSReader.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("quelto.*=false"));
        return true;
    }();
    Q_UNUSED(quiet)
    const QString name = QStringLiteral("paket.rhs");
    folder.write(name, data, size);
    const QString path = folder.input(name);

    PaketRHSReader reader;
    QString tag;
    QByteArray wrapped;
    if (reader.readHeader(path, tag, wrapped) == PaketRHSReader::Read) {
        PaketRHSData area(path);
        const PackResult whole = area.verifyWholeDigest();
        PackResult steps = whole;
        if (area.locate(reader)) {
            const PackResult categories = area.verifyCategories(reader);
            if (steps)
                steps = categories;
            for (int i = 0; i < reader.fileCategories().size(); ++i)
                (void)area.extract(reader, i, folder.output() + QStringLiteral("/c%1.enc").arg(i));
        } else if (steps) {
            steps = PackResult::failure(1, area.errorText());
        }
        // Checking everything in one read tells what the three steps tell, in their order.
        PaketRHSData once(path);
        const PackResult all = once.verifyAll(reader);
        if (all.isOk() != steps.isOk() || all.reason() != steps.reason())
            std::abort();
    }
    (void)PaketRHSReader::wrappedKeyOf(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    folder.checkAndClean(name);
    return 0;
}
