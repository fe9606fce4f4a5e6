// Splitting merge containers from arbitrary bytes: never crashes, never writes outside the
// extraction folder, and accepts only containers whose digests all match. The same bytes
// arriving as a stream, a few at a time, and only checked, give the same result.
#include "FuzzFolder.h"
#include "format/GabungFile.h"
#include "format/MergeFormat.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    const QString name = QStringLiteral("w.gbg");
    folder.write(name, data, size);
    GabungFile g;
    const int code = g.demergeFile(folder.input(name), folder.output(), QString()).code();
    std::size_t at = 0;
    const auto pull = [&](char* out, qint64 n) {
        const std::size_t now = std::min<std::size_t>({ std::size_t(n), 1 + at % 5, size - at });
        std::memcpy(out, data + at, now);
        at += now;
        return qint64(now);
    };
    const QString checked = folder.output() + QStringLiteral("/checked");
    if (g.demergeStream(pull, checked, GabungFile::SplitMode::CheckOnly).code() != code || QFileInfo::exists(checked))
        std::abort();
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
