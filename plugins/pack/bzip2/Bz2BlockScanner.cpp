#include "Bz2BlockScanner.h"

#include "Bz2Bits.h"

#include <array>

namespace {

// For each 16-bit value, which alignments of the two magics it fits: bit j (block magic) or
// bit 8 + j (end magic) is set when the value equals the magic's bits [j, j + 16). A magic
// starting at stream bit 8q - j puts exactly those bits at byte q, so one look-up per byte
// filters the positions to check in full.
struct Table {
    std::array<std::uint16_t, 65536> entries {};
    Table()
    {
        for (int j = 0; j < 8; ++j) {
            entries[(bz2bits::kBlockMagic >> (32 - j)) & 0xFFFF] |= std::uint16_t(1u << j);
            entries[(bz2bits::kEndMagic >> (32 - j)) & 0xFFFF] |= std::uint16_t(1u << (8 + j));
        }
    }
};

const Table& table()
{
    static const Table t;
    return t;
}

} // namespace

namespace bz2scan {

void scan(const std::uint8_t* window, std::size_t size, std::uint64_t base, std::uint64_t from, std::uint64_t to,
    std::vector<Candidate>& result)
{
    const auto& entries = table().entries;
    for (std::uint64_t q = from; q < to; ++q) {
        const std::size_t i = std::size_t(q - base);
        const std::uint16_t matches = entries[std::size_t(window[i]) << 8 | window[i + 1]];
        if (matches == 0)
            continue;
        for (int j = 7; j >= 0; --j) {
            const bool block = matches & (1u << j);
            const bool isEnd = matches & (1u << (8 + j));
            if ((!block && !isEnd) || 8 * q < base * 8 + std::uint64_t(j))
                continue;
            const std::uint64_t relative = 8 * (q - base) - std::uint64_t(j);
            const std::uint64_t value = bz2bits::readBits(window, size, relative, 48);
            if (block && value == bz2bits::kBlockMagic)
                result.push_back({ 8 * q - std::uint64_t(j), false });
            else if (isEnd && value == bz2bits::kEndMagic)
                result.push_back({ 8 * q - std::uint64_t(j), true });
        }
    }
}

} // namespace bz2scan
