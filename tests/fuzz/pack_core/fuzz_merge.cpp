// Splitting merge containers from arbitrary bytes: never crashes, never writes outside the
// extraction folder, and accepts only containers whose digests all match.
#include "FuzzFolder.h"
#include "format/GabungFile.h"
#include "format/MergeFormat.h"

#include <QCryptographicHash>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    const QString name = QStringLiteral("w.gbg");
    folder.write(name, data, size);
    GabungFile g;
    const int code = g.demergeFile(folder.input(name), folder.output(), QString()).code();
    if (code == MergeCode::Success) {
        // Success means the stored container digest matches the bytes before the tail.
        const QByteArray content(reinterpret_cast<const char*>(data), int(size));
        const QByteArray digest = QCryptographicHash::hash(content.left(content.size() - 22), QCryptographicHash::Md5);
        if (content.mid(content.size() - 21, 16) != digest)
            std::abort();
    }
    folder.checkAndClean(name);
    return 0;
}
