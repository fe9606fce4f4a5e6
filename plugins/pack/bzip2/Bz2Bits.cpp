#include "Bz2Bits.h"

#include <algorithm>

namespace bz2bits {

std::uint64_t readBits(const std::uint8_t* data, std::size_t size, std::uint64_t pos, int n)
{
    const std::uint64_t byte = pos >> 3;
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t k = byte + std::uint64_t(i);
        w = (w << 8) | (k < size ? data[k] : 0u);
    }
    const int shift = int(pos & 7);
    return (w << shift) >> (64 - n);
}

void BitWriter::put(std::uint64_t value, int n)
{
    m_accumulator = (m_accumulator << n) | (value & ((std::uint64_t(1) << n) - 1));
    m_bitCount += n;
    while (m_bitCount >= 8) {
        m_bitCount -= 8;
        m_bytes.push_back(std::uint8_t(m_accumulator >> m_bitCount));
    }
}

// Whole bytes are copied byte by byte (shifted when the source is not byte aligned) once the
// writer sits on a byte boundary: blocks are spliced and cut out of streams this way, so this
// loop sees every compressed byte.
void BitWriter::copyBits(const std::uint8_t* source, std::size_t size, std::uint64_t start, std::uint64_t n)
{
    if (m_bitCount > 0 && n > 0) {
        const int lead = int(std::min<std::uint64_t>(std::uint64_t(8 - m_bitCount), n));
        put(readBits(source, size, start, lead), lead);
        start += std::uint64_t(lead);
        n -= std::uint64_t(lead);
    }
    if (m_bitCount == 0 && n >= 8) {
        const std::size_t whole = std::size_t(n / 8);
        const std::size_t first = std::size_t(start / 8);
        const unsigned shift = unsigned(start % 8);
        const std::size_t had = m_bytes.size();
        m_bytes.resize(had + whole);
        std::uint8_t* out = m_bytes.data() + had;
        auto at = [source, size](std::size_t i) -> unsigned { return i < size ? source[i] : 0u; };
        // Bytes whose source lies wholly inside `size` go without the bounds check.
        const std::size_t inside = first + 1 < size ? std::min(whole, size - first - 1) : 0;
        const std::uint8_t* in = source + first;
        std::size_t i = 0;
        if (shift == 0) {
            for (; i < inside; ++i)
                out[i] = in[i];
        } else {
            for (; i < inside; ++i)
                out[i] = std::uint8_t((unsigned(in[i]) << shift) | (unsigned(in[i + 1]) >> (8 - shift)));
        }
        for (; i < whole; ++i)
            out[i] = std::uint8_t((at(first + i) << shift) | (at(first + i + 1) >> (8 - shift)));
        start += std::uint64_t(whole) * 8;
        n -= std::uint64_t(whole) * 8;
    }
    while (n > 0) {
        const int now = int(std::min<std::uint64_t>(n, 32));
        put(readBits(source, size, start, now), now);
        start += std::uint64_t(now);
        n -= std::uint64_t(now);
    }
}

void BitWriter::padToByte()
{
    if (m_bitCount > 0)
        put(0, 8 - m_bitCount);
}

} // namespace bz2bits
