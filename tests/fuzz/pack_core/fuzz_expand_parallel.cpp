// The parallel expander against the serial stage on any bytes: the same code and the same
// output, whether the input is a good stream, a damaged one or no bzip2 at all.
#include "FuzzFolder.h"
#include "bzip2/ParallelExpander.h"
#include "pipeline/QueltoCompress.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    const QString name = QStringLiteral("z.bz");
    folder.write(name, data, size);
    const QString output = folder.output() + QStringLiteral("/z");
    QueltoCompress serial;
    if (serial.decompress(folder.input(name), output).isOk() != (serial.lastError == 0))
        std::abort();
    QFile serialResult(output);
    if (!serialResult.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray expected = serialResult.readAll();
    serialResult.close();

    QBuffer input;
    input.setData(reinterpret_cast<const char*>(data), int(size));
    input.open(QIODevice::ReadOnly);
    QByteArray result;
    ParallelExpander parallel(2, [&](const char* p, std::size_t n) { return result.append(p, int(n)), true; });
    // Some inputs also get false block starts, to drive the widening over them.
    if (size > 0 && data[size - 1] % 4 == 0)
        parallel.setFalseCandidateEvery(200 + data[size - 1]);
    if (parallel.run(input) != serial.lastError || result != expected)
        std::abort();
    folder.checkAndClean(name);
    return 0;
}
