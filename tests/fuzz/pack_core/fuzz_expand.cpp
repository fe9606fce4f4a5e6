// Expanding arbitrary bytes as bzip2 data: never crashes, never hangs, reports a code.
#include "FuzzFolder.h"
#include "pipeline/QueltoCompress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    const QString nama = QStringLiteral("z.bz");
    folder.tulis(nama, data, size);
    QueltoCompress k;
    const bool ok = k.decompress(folder.masukan(nama), folder.keluaran() + QStringLiteral("/z")).isOk();
    if (ok != (k.lastError == 0))
        std::abort();
    folder.periksaDanBersihkan(nama);
    return 0;
}
