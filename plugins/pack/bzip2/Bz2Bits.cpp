#include "Bz2Bits.h"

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

void BitWriter::copyBits(const std::uint8_t* source, std::size_t size, std::uint64_t start, std::uint64_t n)
{
    m_bytes.reserve(m_bytes.size() + std::size_t(n / 8) + 8);
    while (n >= 32) {
        put(readBits(source, size, start, 32), 32);
        start += 32;
        n -= 32;
    }
    if (n > 0)
        put(readBits(source, size, start, int(n)), int(n));
}

void BitWriter::padToByte()
{
    if (m_bitCount > 0)
        put(0, 8 - m_bitCount);
}

} // namespace bz2bits
