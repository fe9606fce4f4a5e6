// Splitting merge containers from arbitrary bytes: never crashes, never writes outside the
// extraction folder, and accepts only containers whose digests all match.
#include "FuzzFolder.h"
#include "format/GabungFile.h"
#include "format/GabungFileFormat.h"

#include <QCryptographicHash>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    const QString nama = QStringLiteral("w.gbg");
    folder.tulis(nama, data, size);
    GabungFile g;
    const int kode = g.demergeFile(folder.masukan(nama), folder.keluaran(), QString()).code();
    if (kode == HasilGabung::Sukses) {
        // Success means the stored container digest matches the bytes before the tail.
        const QByteArray isi(reinterpret_cast<const char*>(data), int(size));
        const QByteArray digest = QCryptographicHash::hash(isi.left(isi.size() - 22), QCryptographicHash::Md5);
        if (isi.mid(isi.size() - 21, 16) != digest)
            std::abort();
    }
    folder.periksaDanBersihkan(nama);
    return 0;
}
