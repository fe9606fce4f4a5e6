// The parallel compressor against the library's serial loop: for any input, level, thread count
// and feeding, the joined stream is byte for byte the serial one. The input is read as pairs
// (byte, count) of runs, so that short inputs still fill several blocks and put runs of every
// length across block ends.
#include "bzip2/KompresorParalel.h"

#include <bzlib.h>

#include <cstdlib>
#include <string>

namespace {

std::string serial(const std::string& d, int level)
{
    bz_stream s {};
    if (BZ2_bzCompressInit(&s, level, 0, 30) != BZ_OK)
        std::abort();
    std::string keluar;
    char buf[5000];
    std::size_t i = 0;
    for (;;) {
        const std::size_t n = std::min<std::size_t>(2048, d.size() - i);
        const bool akhir = n == 0;
        s.next_in = const_cast<char*>(d.data() + i);
        s.avail_in = unsigned(n);
        int kode;
        do {
            s.next_out = buf;
            s.avail_out = sizeof buf;
            kode = BZ2_bzCompress(&s, akhir ? BZ_FINISH : BZ_RUN);
            keluar.append(buf, sizeof buf - s.avail_out);
        } while (akhir ? kode != BZ_STREAM_END : s.avail_in > 0);
        if (akhir)
            break;
        i += n;
    }
    BZ2_bzCompressEnd(&s);
    return keluar;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int level = 1 + data[0] % 3;
    const int thread = 1 + data[0] / 3 % 4;
    const std::size_t suapan = 1 + std::size_t(data[1]) * 97;
    std::string asli;
    for (size_t i = 2; i + 1 < size; i += 2)
        asli.append(std::size_t(data[i + 1]) + 1, char(data[i]));

    std::string keluar;
    KompresorParalel k(
        thread, [&](const char* p, std::size_t n) { return keluar.append(p, n), true; }, level);
    for (std::size_t i = 0; i < asli.size(); i += suapan)
        if (k.tambah(asli.data() + i, std::min(suapan, asli.size() - i)) != 0)
            std::abort();
    if (k.akhiri() != 0 || keluar != serial(asli, level))
        std::abort();
    return 0;
}
