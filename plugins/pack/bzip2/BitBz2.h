#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bit-level pieces of the bzip2 stream layout that the parallel compressor and expander share.
// A stream is "BZh" + level digit, then blocks that are not byte aligned, each opened by a
// 48-bit block magic and its 32-bit CRC, then a 48-bit end magic, the combined CRC and zero
// bits up to the next byte.
namespace bz2bit {

constexpr std::uint64_t kMagicBlok = 0x314159265359ULL;
constexpr std::uint64_t kMagicAkhir = 0x177245385090ULL;
constexpr int kBitHeader = 32;
constexpr int kBitMagic = 48;

// Reads `n` (at most 57) bits starting at bit `pos` of `data` (most significant bit first).
// Bits past `ukuran` bytes read as zero.
std::uint64_t baca(const std::uint8_t* data, std::size_t ukuran, std::uint64_t pos, int n);

// The combined CRC of a stream folds each block CRC into the running value.
inline std::uint32_t lipatCrc(std::uint32_t gabungan, std::uint32_t crcBlok)
{
    return ((gabungan << 1) | (gabungan >> 31)) ^ crcBlok;
}

// Appends bits to a growing byte buffer; complete bytes can be taken out as they form.
class PenulisBit {
public:
    void tulis(std::uint64_t nilai, int n); // n <= 32
    // Copies bits [mulai, mulai + n) of `sumber`.
    void salin(const std::uint8_t* sumber, std::size_t ukuran, std::uint64_t mulai, std::uint64_t n);
    // Pads the last byte with zero bits.
    void genapkan();

    // Complete bytes written so far and not yet taken.
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    // Removes the complete bytes already handed on (the partial byte stays in the accumulator).
    void buangBytes() { m_bytes.clear(); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_akumulator = 0;
    int m_jumlahBit = 0;
};

} // namespace bz2bit
