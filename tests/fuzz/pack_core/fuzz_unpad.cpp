// Removing padding from arbitrary data, directly and through the CBC mode as the opening
// pipeline runs it: never reads outside the data, removes at most one block, and leaves
// nothing behind on refusal.
#include "ciphers/KodeStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "ciphers/PabrikAlgoritma.h"
#include "ciphers/Padding.h"

#include <QScopedPointer>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int skema = data[0] % 4;
    const int blok = 8 + 8 * (data[1] % 4);
    const QByteArray asli(reinterpret_cast<const char*>(data + 2), int(size - 2));
    QByteArray x = asli;
    const int kode = buangPadding(x, blok, skema);
    if (kode == KodeStatus::Sukses) {
        if (!asli.startsWith(x) || asli.size() - x.size() > blok)
            std::abort();
    } else if (x != asli) {
        std::abort();
    }

    QScopedPointer<ModeAlgoritmaBC> mode(buatMode(IdMode::CBC, IdAlgoritma::AM4, 1 + data[0] % 2));
    QByteArray iv(16, 0x5A);
    if (mode->siapkan(QByteArray(16, 'k'), &iv) != KodeStatus::Sukses)
        std::abort();
    QByteArray keluar("x");
    if (mode->akhirBuka(asli, &keluar) != KodeStatus::Sukses && !keluar.isEmpty())
        std::abort();
    return 0;
}
