// Expanding arbitrary bytes as bzip2 data: never crashes, never hangs, reports a code.
#include "FuzzFolder.h"
#include "pipeline/QueltoCompress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    const QString name = QStringLiteral("z.bz");
    folder.write(name, data, size);
    QueltoCompress k;
    const bool ok = k.decompress(folder.input(name), folder.output() + QStringLiteral("/z")).isOk();
    if (ok != (k.lastError == 0))
        std::abort();
    folder.checkAndClean(name);
    return 0;
}
