// The parallel compressor against the library's serial loop: for any input, level, thread count
// and feeding, the joined stream is byte for byte the serial one. The input is read as pairs
// (byte, count) of runs, so that short inputs still fill several blocks and put runs of every
// length across block ends.
#include "bzip2/ParallelCompressor.h"

#include <bzlib.h>

#include <cstdlib>
#include <string>

namespace {

std::string serial(const std::string& d, int level)
{
    bz_stream s {};
    if (BZ2_bzCompressInit(&s, level, 0, 30) != BZ_OK)
        std::abort();
    std::string out;
    char buf[5000];
    std::size_t i = 0;
    for (;;) {
        const std::size_t n = std::min<std::size_t>(2048, d.size() - i);
        const bool akhir = n == 0;
        s.next_in = const_cast<char*>(d.data() + i);
        s.avail_in = unsigned(n);
        int code;
        do {
            s.next_out = buf;
            s.avail_out = sizeof buf;
            code = BZ2_bzCompress(&s, akhir ? BZ_FINISH : BZ_RUN);
            out.append(buf, sizeof buf - s.avail_out);
        } while (akhir ? code != BZ_STREAM_END : s.avail_in > 0);
        if (akhir)
            break;
        i += n;
    }
    BZ2_bzCompressEnd(&s);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int level = 1 + data[0] % 3;
    const int thread = 1 + data[0] / 3 % 4;
    const std::size_t feed = 1 + std::size_t(data[1]) * 97;
    std::string original;
    for (size_t i = 2; i + 1 < size; i += 2)
        original.append(std::size_t(data[i + 1]) + 1, char(data[i]));

    std::string out;
    ParallelCompressor k(
        thread, [&](const char* p, std::size_t n) { return out.append(p, n), true; }, level);
    for (std::size_t i = 0; i < original.size(); i += feed)
        if (k.add(original.data() + i, std::min(feed, original.size() - i)) != 0)
            std::abort();
    if (k.finish() != 0 || out != serial(original, level))
        std::abort();
    return 0;
}
