#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace bz2bits {
class BitReader;
}

// Decodes one bzip2 block on its own, faster than the library does: each symbol is read with
// one table look-up, and the block's text is rebuilt by several walks through its rows side by
// side (see Bz2TextWalker).
//
// It takes only the blocks it can vouch for. A block it does not fully understand (a
// randomised block, a code that is not a complete prefix code, a count out of bounds, a CRC
// that does not hold, a block that does not end exactly where its range ends) is refused, and
// the caller hands the range to the library, which decides as it always has.
class Bz2BlockDecoder {
public:
    Bz2BlockDecoder();
    ~Bz2BlockDecoder();
    Bz2BlockDecoder(const Bz2BlockDecoder&) = delete;
    Bz2BlockDecoder& operator=(const Bz2BlockDecoder&) = delete;

    // Decodes the block in bits [bitFrom, bitTo) of `data` (`size` bytes) of a stream of block
    // size `level` into `output`. True when the block decoded, ended exactly at `bitTo` and its
    // CRC held; on false `output` holds nothing of use.
    bool decode(const std::uint8_t* data, std::size_t size, std::uint64_t bitFrom, std::uint64_t bitTo, int level,
        std::vector<char>& output);

    // The decoder of the calling thread, whose working memory (about 6.3 bytes per byte of a
    // block) stays with the thread between blocks.
    static Bz2BlockDecoder& ofThisThread();

private:
    struct Tables;
    struct Work;

    // The bytes in use (into `used`), the selectors and the code tables: how many bytes are in
    // use, 0 when refused.
    int readTables(bz2bits::BitReader& in, std::uint8_t* used, int& selectorCount);
    // The symbols up to the end of the block, undone into the block's last column, with the
    // count of each byte: the column's length, 0 when refused.
    std::size_t readSymbols(bz2bits::BitReader& in, std::uint64_t bitTo, std::size_t blockMax, const std::uint8_t* used,
        int inUse, int selectorCount, std::uint32_t* counts);
    // The text before the first run-length stage, from the last column, into the same buffer.
    void rebuildText(std::size_t n, std::uint32_t origin, const std::uint32_t* counts);

    std::unique_ptr<Tables> m_tables;
    std::unique_ptr<Work> m_work;
};
