#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Bit-level pieces of the bzip2 stream layout that the parallel compressor and expander share.
// A stream is "BZh" + level digit, then blocks that are not byte aligned, each opened by a
// 48-bit block magic and its 32-bit CRC, then a 48-bit end magic, the combined CRC and zero
// bits up to the next byte.
namespace bz2bits {

constexpr std::uint64_t kBlockMagic = 0x314159265359ULL;
constexpr std::uint64_t kEndMagic = 0x177245385090ULL;
constexpr int kBitHeader = 32;
constexpr int kBitMagic = 48;

// Reads `n` (at most 57) bits starting at bit `pos` of `data` (most significant bit first).
// Bits past `size` bytes read as zero.
std::uint64_t readBits(const std::uint8_t* data, std::size_t size, std::uint64_t pos, int n);

// The combined CRC of a stream folds each block CRC into the running value.
inline std::uint32_t foldCrc(std::uint32_t combined, std::uint32_t blockCrc)
{
    return ((combined << 1) | (combined >> 31)) ^ blockCrc;
}

// Reads bits most significant first from any bit position, a word at a time. Bytes past
// `size` read as zeros, and the position then runs past the end, where the caller sees it.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size, std::uint64_t bit)
        : m_data(data)
        , m_size(size)
        , m_pos(std::size_t(bit / 8))
    {
        refill();
        skip(int(bit % 8));
    }
    // At most 32 bits.
    std::uint32_t peek(int n)
    {
        if (m_count < n)
            refill();
        return std::uint32_t(m_bits >> (64 - n));
    }
    void skip(int n)
    {
        m_bits <<= n;
        m_count -= n;
    }
    std::uint32_t take(int n)
    {
        const std::uint32_t v = peek(n);
        skip(n);
        return v;
    }
    std::uint64_t position() const { return std::uint64_t(m_pos) * 8 - std::uint64_t(m_count); }

private:
    // Tops the buffer up to at least 57 bits. A whole word is read where eight bytes remain; the
    // bits it sets beyond the count are the following bytes' own, so reading them again later
    // sets them to the same values.
    void refill()
    {
        if (m_pos + 8 <= m_size) {
            std::uint64_t w;
            std::memcpy(&w, m_data + m_pos, 8);
            m_bits |= __builtin_bswap64(w) >> m_count;
            const int bytes = (63 - m_count) >> 3;
            m_pos += std::size_t(bytes);
            m_count += bytes * 8;
            return;
        }
        while (m_count <= 56) {
            const std::uint64_t b = m_pos < m_size ? m_data[m_pos] : 0u;
            m_bits |= b << (56 - m_count);
            ++m_pos;
            m_count += 8;
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

// Appends bits to a growing byte buffer; complete bytes can be taken out as they form.
class BitWriter {
public:
    void put(std::uint64_t value, int n); // n <= 32
    // Copies bits [start, start + n) of `source`.
    void copyBits(const std::uint8_t* source, std::size_t size, std::uint64_t start, std::uint64_t n);
    // Pads the last byte with zero bits.
    void padToByte();
    // A stream's opening: "BZh" and the block-size digit.
    void putStreamHeader(int level) { put(0x425A6830u + std::uint32_t(level), 32); }
    // A stream's close: the end magic, the combined CRC and the padding to the next byte.
    void putStreamEnd(std::uint32_t combinedCrc)
    {
        put(kEndMagic >> 16, 32);
        put(kEndMagic & 0xFFFF, 16);
        put(combinedCrc, 32);
        padToByte();
    }
    // Makes room for `bits` more bits at once, so that a known length is not grown by doubling.
    void reserveBits(std::uint64_t bits) { m_bytes.reserve(m_bytes.size() + std::size_t(bits / 8) + 1); }

    // Complete bytes written so far and not yet taken.
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    // Removes the complete bytes already handed on (the partial byte stays in the accumulator).
    void dropBytes() { m_bytes.clear(); }
    // Hands the complete bytes over, leaving the writer empty of them.
    std::vector<std::uint8_t> takeBytes() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_accumulator = 0;
    int m_bitCount = 0;
};

} // namespace bz2bits
