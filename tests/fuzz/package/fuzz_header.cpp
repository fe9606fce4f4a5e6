// Package header reader and the streaming checks of the data area: any bytes must give a
// result code, never a crash, and never a file outside the output folder.
#include "FuzzFolder.h"
#include "format/PaketRHSData.h"
#include "format/PaketRHSReader.h"

#include <QCoreApplication>
#include <QLoggingCategory>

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
        const bool whole = area.verifyWholeDigest().isOk();
        if (area.locate(reader)) {
            (void)area.verifyCategories(reader);
            for (int i = 0; i < reader.fileCategories().size(); ++i)
                (void)area.extract(reader, i, folder.output() + QStringLiteral("/c%1.enc").arg(i));
        }
        Q_UNUSED(whole)
    }
    (void)PaketRHSReader::wrappedKeyOf(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    folder.checkAndClean(name);
    return 0;
}
