// The parallel expander against the serial stage on any bytes: the same code and the same
// output, whether the input is a good stream, a damaged one or no bzip2 at all.
#include "FuzzFolder.h"
#include "bzip2/DekompresorParalel.h"
#include "pipeline/QueltoCompress.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    const QString nama = QStringLiteral("z.bz");
    folder.tulis(nama, data, size);
    const QString keluaran = folder.keluaran() + QStringLiteral("/z");
    QueltoCompress serial;
    if (serial.decompress(folder.masukan(nama), keluaran).isOk() != (serial.lastError == 0))
        std::abort();
    QFile hasilSerial(keluaran);
    if (!hasilSerial.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray harapan = hasilSerial.readAll();
    hasilSerial.close();

    QBuffer masukan;
    masukan.setData(reinterpret_cast<const char*>(data), int(size));
    masukan.open(QIODevice::ReadOnly);
    QByteArray hasil;
    DekompresorParalel paralel(2, [&](const char* p, std::size_t n) { return hasil.append(p, int(n)), true; });
    // Some inputs also get false block starts, to drive the widening over them.
    if (size > 0 && data[size - 1] % 4 == 0)
        paralel.setKandidatPalsuSetiap(200 + data[size - 1]);
    if (paralel.jalankan(masukan) != serial.lastError || hasil != harapan)
        std::abort();
    folder.periksaDanBersihkan(nama);
    return 0;
}
