// Removing padding from arbitrary data, directly and through the CBC mode as the opening
// pipeline runs it: never reads outside the data, removes at most one block, and leaves
// nothing behind on refusal.
#include "ciphers/CipherStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "ciphers/PabrikAlgoritma.h"
#include "ciphers/Padding.h"

#include <QScopedPointer>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int scheme = data[0] % 4;
    const int block = 8 + 8 * (data[1] % 4);
    const QByteArray original(reinterpret_cast<const char*>(data + 2), int(size - 2));
    QByteArray x = original;
    const int code = buangPadding(x, block, scheme);
    if (code == CipherStatus::Success) {
        if (!original.startsWith(x) || original.size() - x.size() > block)
            std::abort();
    } else if (x != original) {
        std::abort();
    }

    QScopedPointer<ModeAlgoritmaBC> mode(buatMode(IdMode::CBC, IdAlgoritma::AM4, 1 + data[0] % 2));
    QByteArray iv(16, 0x5A);
    if (mode->siapkan(QByteArray(16, 'k'), &iv) != CipherStatus::Success)
        std::abort();
    QByteArray out("x");
    if (mode->akhirBuka(original, &out) != CipherStatus::Success && !out.isEmpty())
        std::abort();
    return 0;
}
