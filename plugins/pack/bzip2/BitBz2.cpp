/*
 * Reads and writes bits most significant first for bzip2 streams. baca loads eight bytes from the
 * byte that holds pos, shifts off the pos & 7 bits before it and keeps the top n. PenulisBit
 * shifts each value into its accumulator and moves every whole byte to m_bytes. salin copies in
 * 32-bit pieces through baca, and genapkan pads with zeros.
 */
#include "BitBz2.h"

namespace bz2bit {

std::uint64_t baca(const std::uint8_t* data, std::size_t ukuran, std::uint64_t pos, int n)
{
    const std::uint64_t byte = pos >> 3;
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t k = byte + std::uint64_t(i);
        w = (w << 8) | (k < ukuran ? data[k] : 0u);
    }
    const int geser = int(pos & 7);
    return (w << geser) >> (64 - n);
}

void PenulisBit::tulis(std::uint64_t nilai, int n)
{
    m_akumulator = (m_akumulator << n) | (nilai & ((std::uint64_t(1) << n) - 1));
    m_jumlahBit += n;
    while (m_jumlahBit >= 8) {
        m_jumlahBit -= 8;
        m_bytes.push_back(std::uint8_t(m_akumulator >> m_jumlahBit));
    }
}

void PenulisBit::salin(const std::uint8_t* sumber, std::size_t ukuran, std::uint64_t mulai, std::uint64_t n)
{
    m_bytes.reserve(m_bytes.size() + std::size_t(n / 8) + 8);
    while (n >= 32) {
        tulis(baca(sumber, ukuran, mulai, 32), 32);
        mulai += 32;
        n -= 32;
    }
    if (n > 0)
        tulis(baca(sumber, ukuran, mulai, int(n)), int(n));
}

void PenulisBit::genapkan()
{
    if (m_jumlahBit > 0)
        tulis(0, 8 - m_jumlahBit);
}

} // namespace bz2bit
