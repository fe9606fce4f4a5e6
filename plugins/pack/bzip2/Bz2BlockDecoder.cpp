/*
 * Turns one bzip2 block, given as the bit range from its magic to its end, back into the bytes it
 * holds, or returns false when anything does not fit, randomised blocks included. decode reads the
 * header, then readTables takes the byte map, selectors and codes. readSymbols undoes the codes,
 * runs and move-to-front into the block's last column, and rebuildText walks that column back into
 * text. expandRuns then undoes the first run-length stage before the stored CRC is compared.
 * Tables and buffers belong to one decoder per thread and are reused from block to block.
 */
#include "Bz2BlockDecoder.h"

#include "Bz2Bits.h"
#include "Bz2TextWalker.h"

#include <cstring>

namespace {

// Codes up to 10 bits long are found with one look-up in a table of 1024 entries.
constexpr int kFastBits = 10;
constexpr int kMaxCodeLength = 20;
constexpr int kMaxGroups = 6;
constexpr int kMaxAlphabet = 258;
constexpr int kMaxSelectors = 18002;
// Each selector chooses the code for the next 50 symbols.
constexpr int kGroupSize = 50;
// Run digits stop at this step. After 21 digits a run is at most 2 * (2^21 - 1), well inside 32
// bits, before it is checked against the block size.
constexpr std::uint32_t kLongestRunStep = 2u * 1024 * 1024;

// The block CRC: CRC-32 with polynomial 0x04C11DB7, most significant bit first, eight bytes
// per step.
struct CrcTables {
    std::uint32_t t[8][256];
    // t[0][b] advances the CRC over byte b, and t[k][b] is that step followed by k zero bytes.
    // Combining eight look-ups therefore folds eight bytes in one step.
    CrcTables()
    {
        for (std::uint32_t b = 0; b < 256; ++b) {
            std::uint32_t c = b << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[0][b] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (int b = 0; b < 256; ++b)
                t[k][b] = (t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 24];
    }
};

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t blockCrc(const std::uint8_t* p, std::size_t n)
{
    // Built once on first use; C++ runs that first initialisation only once, even across threads.
    static const CrcTables tables;
    const auto& t = tables.t;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (; n >= 8; n -= 8, p += 8) {
        // Each byte takes the table for the number of bytes that follow it in the group of eight.
        const std::uint32_t x = crc ^ bigEndian32(p);
        const std::uint32_t y = bigEndian32(p + 4);
        crc = t[7][x >> 24] ^ t[6][(x >> 16) & 0xFF] ^ t[5][(x >> 8) & 0xFF] ^ t[4][x & 0xFF] ^ t[3][y >> 24]
            ^ t[2][(y >> 16) & 0xFF] ^ t[1][(y >> 8) & 0xFF] ^ t[0][y & 0xFF];
    }
    for (; n > 0; --n, ++p)
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p];
    // The CRC starts from all ones and is inverted at the end.
    return ~crc;
}

// One code table: codes up to kFastBits long are found with one look-up, longer ones by length.
struct Code {
    std::uint16_t fast[1 << kFastBits]; // symbol << 5 | length; 0 where a longer code starts
    std::uint32_t first[kMaxCodeLength + 2]; // the first code of each length
    std::uint16_t count[kMaxCodeLength + 2];
    std::uint16_t offset[kMaxCodeLength + 2]; // where each length's symbols start in `sorted`
    std::uint16_t sorted[kMaxAlphabet];

    // False unless the lengths form a complete prefix code, as every encoder writes them.
    bool build(const std::uint8_t* lengths, int alphabet)
    {
        // Every length from 1 to 20 covers 2^(20 - length) of the 2^20 code words, and the code is
        // complete only when the sum is exactly 2^20. Example: lengths 1, 2, 2 give 2^19 + 2^18 +
        // 2^18 = 2^20.
        std::memset(count, 0, sizeof count);
        for (int s = 0; s < alphabet; ++s)
            ++count[lengths[s]];
        std::uint32_t kraft = 0;
        for (int l = 1; l <= kMaxCodeLength; ++l)
            kraft += std::uint32_t(count[l]) << (kMaxCodeLength - l);
        if (kraft != (1u << kMaxCodeLength))
            return false;
        // Canonical codes: each length starts right after the shorter lengths' last code, doubled.
        // For lengths 1, 2, 2 this gives first[1] = 0 and first[2] = 2, so the codes are 0, 10 and
        // 11.
        std::uint32_t code = 0;
        std::uint16_t at = 0;
        for (int l = 1; l <= kMaxCodeLength; ++l) {
            first[l] = code;
            offset[l] = at;
            code = (code + count[l]) << 1;
            at = std::uint16_t(at + count[l]);
        }
        std::uint16_t next[kMaxCodeLength + 2];
        std::memcpy(next, offset, sizeof next);
        // Within a length the symbols stay in ascending order, matching the codes handed out
        // above.
        for (int s = 0; s < alphabet; ++s)
            sorted[next[lengths[s]]++] = std::uint16_t(s);
        std::memset(fast, 0, sizeof fast);
        // A code of length l fills the 2^(10 - l) entries whose top l bits are that code. The
        // length in the low five bits is never zero, so a zero entry marks a longer code.
        for (int l = 1; l <= kFastBits; ++l) {
            for (int k = 0; k < count[l]; ++k) {
                const std::uint32_t c = (first[l] + std::uint32_t(k)) << (kFastBits - l);
                const auto entry = std::uint16_t((sorted[offset[l] + k] << 5) | l);
                for (std::uint32_t e = 0; e < (1u << (kFastBits - l)); ++e)
                    fast[c + e] = entry;
            }
        }
        return true;
    }

    int symbol(bz2bits::BitReader& in) const
    {
        const std::uint16_t entry = fast[in.peek(kFastBits)];
        if (entry != 0) {
            in.skip(entry & 31);
            return entry >> 5;
        }
        // The subtraction is unsigned, so a peek below first[l] wraps to a large index and fails
        // the count test, just like one above the range.
        for (int l = kFastBits + 1; l <= kMaxCodeLength; ++l) {
            const std::uint32_t index = in.peek(l) - first[l];
            if (index < count[l]) {
                in.skip(l);
                return sorted[offset[l] + index];
            }
        }
        return -1; // cannot happen with a complete code
    }
};

} // namespace

// One complete code per group, and the group chosen for each run of 50 symbols, kept on the heap
// beside the decoder.
struct Bz2BlockDecoder::Tables {
    Code codes[kMaxGroups];
    std::uint8_t selectors[kMaxSelectors];
};

struct Bz2BlockDecoder::Work {
    std::size_t capacity = 0;
    std::unique_ptr<std::uint8_t[]> last; // the block's last column, then its text before the runs
    std::unique_ptr<std::uint32_t[]> rows; // per row: its successor << 8 | its byte
    Bz2TextWalker walker;

    // Only grows, and the old contents are dropped. Each block writes the buffers from the start
    // before reading them.
    void reserve(std::size_t n)
    {
        if (n <= capacity)
            return;
        last.reset(new std::uint8_t[n]);
        rows.reset(new std::uint32_t[n]);
        capacity = n;
    }
};

Bz2BlockDecoder::Bz2BlockDecoder()
    : m_tables(new Tables)
    , m_work(new Work)
{
}

Bz2BlockDecoder::~Bz2BlockDecoder() = default;

// Each thread gets its own decoder, so blocks on different threads never share tables or buffers.
// One thread's buffers are reused for every block it decodes.
Bz2BlockDecoder& Bz2BlockDecoder::ofThisThread()
{
    thread_local Bz2BlockDecoder decoder;
    return decoder;
}

namespace {

// Goes through the first run-length stage's output: after four equal bytes comes a count of
// further copies. Calls `literal(byte)` and `copies(byte, count)`; false when the text ends
// where a count belongs.
template <typename Literal, typename Copies>
bool forEachRun(const std::uint8_t* text, std::size_t n, Literal literal, Copies copies)
{
    // Example: the text A A A A 3 B gives four literal A, then copies(A, 3), then literal B,
    // making seven A and one B. After a count the run starts over, so a fifth equal byte begins a
    // new group of four.
    int run = 0;
    int previous = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const int b = text[i];
        if (run == 4) {
            copies(previous, b);
            run = 0;
            previous = -1;
            continue;
        }
        literal(b);
        run = b == previous ? run + 1 : 1;
        previous = b;
    }
    // False only when the text ends straight after four equal bytes, where a count was due.
    return run != 4;
}

// Undoes the first run-length stage into `output`, measured first so that it is made once.
bool expandRuns(const std::uint8_t* text, std::size_t n, std::vector<char>& output)
{
    // The first pass only measures, so output is resized once. The second pass repeats a walk the
    // first has already accepted.
    std::size_t length = 0;
    if (!forEachRun(
            text, n, [&](int) { ++length; }, [&](int, int count) { length += std::size_t(count); }))
        return false;
    output.resize(length);
    char* out = output.data();
    forEachRun(
        text, n, [&](int b) { *out++ = char(b); },
        [&](int b, int count) {
            std::memset(out, b, std::size_t(count));
            out += count;
        });
    return true;
}

} // namespace

bool Bz2BlockDecoder::decode(const std::uint8_t* data, std::size_t size, std::uint64_t bitFrom, std::uint64_t bitTo,
    int level, std::vector<char>& output)
{
    bz2bits::BitReader in(data, size, bitFrom);
    // The 48-bit magic is read as two 24-bit halves because the reader gives at most 32 bits at
    // once.
    if ((std::uint64_t(in.take(24)) << 24 | in.take(24)) != bz2bits::kBlockMagic)
        return false;
    const std::uint32_t storedCrc = in.take(32);
    if (in.take(1) != 0)
        return false; // randomised: left to the library
    // The row of the sorted block that holds the original text. It must lie inside the block,
    // which is checked once the length is known.
    const std::uint32_t origin = in.take(24);
    std::uint8_t used[256];
    int selectorCount = 0;
    const int inUse = readTables(in, used, selectorCount);
    // The tables must end inside the block's bit range.
    if (inUse == 0 || in.position() > bitTo)
        return false;
    // A block of level L holds at most L * 100000 bytes before run expansion; for level 9, 900000.
    const std::size_t blockMax = std::size_t(level) * 100000;
    m_work->reserve(blockMax);
    std::uint32_t counts[256] = {};
    const std::size_t n = readSymbols(in, bitTo, blockMax, used, inUse, selectorCount, counts);
    // The symbols must end exactly at bitTo, so a block that stops early or runs past its range is
    // refused.
    if (n == 0 || in.position() != bitTo || origin >= n)
        return false;
    rebuildText(n, origin, counts);
    const std::uint8_t* text = m_work->last.get();
    // The CRC is taken over the fully expanded bytes and must equal the one stored in the header.
    return expandRuns(text, n, output)
        && blockCrc(reinterpret_cast<const std::uint8_t*>(output.data()), output.size()) == storedCrc;
}

int Bz2BlockDecoder::readTables(bz2bits::BitReader& in, std::uint8_t* used, int& selectorCount)
{
    int inUse = 0;
    // A two-level bitmap: each of 16 bits marks a range of 16 byte values that has a 16-bit map of
    // its own. Example: bit 4 of the first map and bit 1 of that range's map mark byte 4 * 16 + 1
    // = 65. Bytes collect in ascending order.
    const std::uint32_t groupsUsed = in.take(16);
    for (int g = 0; g < 16; ++g) {
        if (!(groupsUsed & (0x8000u >> g)))
            continue;
        const std::uint32_t bits = in.take(16);
        for (int k = 0; k < 16; ++k)
            if (bits & (0x8000u >> k))
                used[inUse++] = std::uint8_t(g * 16 + k);
    }
    if (inUse == 0)
        return 0;
    // The alphabet holds two run symbols, inUse - 1 move-to-front positions for bytes, and the
    // end-of-block symbol.
    const int alphabet = inUse + 2;

    const int groups = int(in.take(3));
    selectorCount = int(in.take(15));
    if (groups < 2 || groups > kMaxGroups || selectorCount < 1 || selectorCount > kMaxSelectors)
        return 0;
    // The selectors come moved to front.
    std::uint8_t order[kMaxGroups];
    for (int g = 0; g < groups; ++g)
        order[g] = std::uint8_t(g);
    // Each selector is a count of 1 bits before a 0, giving a position in the current order.
    // Example: with order 0, 1, 2, the bits 1 0 give position 1, so group 1 is chosen and the
    // order becomes 1, 0, 2.
    for (int s = 0; s < selectorCount; ++s) {
        int j = 0;
        while (in.take(1)) {
            if (++j >= groups)
                return 0;
        }
        const std::uint8_t chosen = order[j];
        std::memmove(order + 1, order, std::size_t(j));
        order[0] = chosen;
        m_tables->selectors[s] = chosen;
    }

    // Each code's lengths, as steps up and down from a starting length.
    std::uint8_t lengths[kMaxAlphabet];
    // Each code's lengths start from a 5-bit value. For each symbol, 1 then 0 adds one, 1 then 1
    // takes one away, and a 0 ends that symbol's length. The length is checked before every step,
    // so a value outside 1 to 20 is refused even if a later step would bring it back.
    for (int g = 0; g < groups; ++g) {
        int length = int(in.take(5));
        for (int s = 0; s < alphabet; ++s) {
            for (;;) {
                if (length < 1 || length > kMaxCodeLength)
                    return 0;
                if (!in.take(1))
                    break;
                length += in.take(1) ? -1 : 1;
            }
            lengths[s] = std::uint8_t(length);
        }
        if (!m_tables->codes[g].build(lengths, alphabet))
            return 0;
    }
    return inUse;
}

std::size_t Bz2BlockDecoder::readSymbols(bz2bits::BitReader& in, std::uint64_t bitTo, std::size_t blockMax,
    const std::uint8_t* used, int inUse, int selectorCount, std::uint32_t* counts)
{
    const int endOfBlock = inUse + 1;
    std::uint8_t* last = m_work->last.get();
    std::uint8_t front[256];
    std::memcpy(front, used, std::size_t(inUse));
    std::size_t n = 0;
    std::uint32_t run = 0;
    std::uint32_t step = 1;
    int selector = 0;
    int left = 0;
    const Code* code = nullptr;
    for (;;) {
        // Every 50 symbols the next selector chooses the code. Running out of selectors, or
        // passing bitTo, fails the block.
        if (left == 0) {
            if (selector >= selectorCount || in.position() > bitTo)
                return 0;
            code = &m_tables->codes[m_tables->selectors[selector++]];
            left = kGroupSize;
        }
        --left;
        const int symbol = code->symbol(in);
        if (symbol < 0)
            return 0;
        // The two run symbols spell the length of a run of the front byte in base 2.
        if (symbol <= 1) {
            // Run symbols are the digits 1 and 2 of bijective base 2, least significant first.
            // Example: symbols 1 then 0 give 2 * 1 + 1 * 2 = 4 copies of the front byte.
            if (step >= kLongestRunStep)
                return 0;
            run += std::uint32_t(symbol + 1) * step;
            step <<= 1;
            continue;
        }
        // A pending run is written out when any other symbol arrives, the end of the block
        // included.
        if (run > 0) {
            if (n + run > blockMax)
                return 0;
            // counts gathers how often each byte occurs, which rebuildText needs in order to sort
            // the column.
            counts[front[0]] += run;
            std::memset(last + n, front[0], run);
            n += run;
            run = 0;
            step = 1;
        }
        if (symbol == endOfBlock)
            return n;
        if (n >= blockMax)
            return 0;
        // Symbol s stands for move-to-front position s - 1. Position 0 is reached only through
        // runs, which never move the front.
        const int index = symbol - 1;
        const std::uint8_t b = front[index];
        std::memmove(front + 1, front, std::size_t(index));
        front[0] = b;
        last[n++] = b;
        ++counts[b];
    }
}

// start[c] begins as the number of bytes smaller than c, which is the first row of the sorted
// column that starts with c. Taking the last column in order and stepping start[c] on gives each
// byte's row in the sorted column. That row records where the byte came from, in the top 24 bits,
// and its own last byte. The walk then begins at the successor of the origin row.
void Bz2BlockDecoder::rebuildText(std::size_t n, std::uint32_t origin, const std::uint32_t* counts)
{
    // Each row's successor, for the walk through the text.
    std::uint32_t start[256];
    std::uint32_t sum = 0;
    for (int c = 0; c < 256; ++c) {
        start[c] = sum;
        sum += counts[c];
    }
    std::uint8_t* last = m_work->last.get();
    std::uint32_t* rows = m_work->rows.get();
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t j = start[last[i]]++;
        rows[j] = (i << 8) | last[j];
    }
    m_work->walker.walk(rows, std::uint32_t(n), rows[origin] >> 8, last);
}
