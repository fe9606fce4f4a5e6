#include "ParallelExpander.h"

#include "Bz2Bits.h"
#include "Bz2BlockDecoder.h"
#include "Bz2Memory.h"
#include "WorkerPool.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kReadSize = 1u << 20;
// The serial loop's buffers: output is written in whole units of this size.
constexpr std::size_t kOutputUnit = 2048;
constexpr std::size_t kSerialReadSize = 5000;
// A false candidate inside a block is rare; a run of them is given up on after this many tries.
constexpr int kWideningLimit = 32;
// A block decoding to more than this keeps the others from starting ahead of it for a while,
// so that only one such block is held in memory at a time.
constexpr std::size_t kBigBlock = 8u * 1024 * 1024;

// The longest a block of the given level can be in the stream: every symbol at most 20 bits,
// plus the tables and selectors.
std::uint64_t maxBlockBits(int digit)
{
    return std::uint64_t(digit) * 100000 * 20 + 400000;
}

} // namespace

ParallelExpander::ParallelExpander(int threads, Sink sink)
    : m_threads(threads < 1 ? 1 : threads)
    , m_sink(std::move(sink))
{
}

ParallelExpander::~ParallelExpander()
{
    m_cancel.store(1);
    m_pool.reset();
}

int ParallelExpander::run(QIODevice& input)
{
    m_total = input.size();
    m_pool.reset(new WorkerPool(m_threads));
    int code = runParallel(input);
    m_tasks.clear();
    m_pool.reset();
    if (m_cancel.load())
        return Cancelled;
    if (code < 0) {
        // Negative here means "not for the parallel path": the serial loop decides.
        m_serial = true;
        m_window.clear();
        m_window.shrink_to_fit();
        code = runSerial(input);
    }
    return code;
}

bool ParallelExpander::fillWindow(QIODevice& input)
{
    if (m_exhausted)
        return false;
    const std::size_t oldSize = m_window.size();
    m_window.resize(oldSize + kReadSize);
    const qint64 n = input.read(reinterpret_cast<char*>(m_window.data() + oldSize), qint64(kReadSize));
    m_window.resize(oldSize + std::size_t(n > 0 ? n : 0));
    if (n <= 0 || input.atEnd())
        m_exhausted = true;
    // Scan every byte position that now has its 6 following bytes (all of them at the end).
    const std::uint64_t windowEnd = m_base + m_window.size();
    const std::uint64_t to = m_exhausted ? windowEnd : (windowEnd > 6 ? windowEnd - 6 : 0);
    if (to > m_scanned) {
        std::vector<bz2scan::Candidate> fresh;
        // The window is padded so that the look-ups near the end read zeros, not past it.
        m_window.resize(m_window.size() + 8, 0);
        bz2scan::scan(m_window.data(), m_window.size() - 8, m_base, m_scanned, to, fresh);
        m_window.resize(m_window.size() - 8);
        if (m_falseEvery > 0) {
            const std::uint64_t from = m_scanned * 8 > 7 ? m_scanned * 8 - 7 : 0;
            for (std::uint64_t b = (from + m_falseEvery - 1) / m_falseEvery * m_falseEvery; b < to * 8 - 7;
                 b += m_falseEvery)
                fresh.push_back({ b, false });
            // Real hits come first, so a false one at the same place is the one dropped.
            std::stable_sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.bit < b.bit; });
            fresh.erase(
                std::unique(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.bit == b.bit; }),
                fresh.end());
        }
        m_candidates.insert(m_candidates.end(), fresh.begin(), fresh.end());
        m_scanned = to;
    }
    return n > 0;
}

// Reads on until candidate number `index` is known; false when the input ends first or the
// window would grow past byte `limit`.
bool ParallelExpander::ensureCandidate(QIODevice& input, std::size_t index, std::uint64_t limit)
{
    while (index >= m_firstCandidate + m_candidates.size()) {
        if (m_exhausted || m_base + m_window.size() > limit)
            return false;
        fillWindow(input);
    }
    return true;
}

bool ParallelExpander::ensureBit(QIODevice& input, std::uint64_t bit)
{
    while (bit > (m_base + m_window.size()) * 8) {
        if (m_exhausted)
            return false;
        fillWindow(input);
    }
    return true;
}

// The bytes that hold bits [from, to) of the input, copied whole out of the window, so that a
// block in flight costs one plain copy on the reading thread.
std::shared_ptr<const ParallelExpander::BlockBits> ParallelExpander::blockBits(
    std::uint64_t from, std::uint64_t to) const
{
    auto block = std::make_shared<BlockBits>();
    const std::size_t first = std::size_t(from / 8 - m_base);
    const std::size_t end = std::min(m_window.size(), std::size_t((to + 7) / 8 - m_base));
    if (first < end)
        block->bytes.assign(m_window.begin() + std::ptrdiff_t(first), m_window.begin() + std::ptrdiff_t(end));
    block->from = from % 8;
    block->to = block->from + (to - from);
    return block;
}

namespace {

// A block's range as a stream of its own, for the library: the header, the block, the end
// marker and the block's CRC as the combined CRC.
std::vector<std::uint8_t> streamOfOneBlock(
    const std::uint8_t* bytes, std::size_t size, std::uint64_t from, std::uint64_t to, int digit)
{
    bz2bits::BitWriter w;
    w.reserveBits(32 + (to - from) + 80 + 8);
    w.putStreamHeader(digit);
    w.copyBits(bytes, size, from, to - from);
    w.putStreamEnd(std::uint32_t(bz2bits::readBits(bytes, size, from + 48, 32)));
    return w.takeBytes();
}

// The library's decision on a stream made by `streamOfOneBlock`: the range was right exactly
// when it reaches the end marker with no input left over.
bool decodeWithLibrary(const std::vector<std::uint8_t>& s, const std::atomic<int>& batal, std::vector<char>& output)
{
    bz_stream stream {};
    bz2memory::install(stream);
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return false;
    stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(s.data()));
    stream.avail_in = static_cast<unsigned>(s.size());
    output.resize(1u << 20);
    std::size_t filled = 0;
    bool ok = false;
    while (!batal.load()) {
        if (output.size() - filled < (1u << 16))
            output.resize(output.size() * 2);
        stream.next_out = output.data() + filled;
        stream.avail_out = static_cast<unsigned>(output.size() - filled);
        const int code = BZ2_bzDecompress(&stream);
        filled = output.size() - stream.avail_out;
        if (code == BZ_STREAM_END) {
            ok = stream.avail_in == 0;
            break;
        }
        if (code != BZ_OK || (stream.avail_in == 0 && stream.avail_out != 0))
            break;
    }
    BZ2_bzDecompressEnd(&stream);
    output.resize(ok ? filled : 0);
    return ok;
}

} // namespace

// Decodes one range on a worker. The block decoder of this thread takes the blocks it can
// vouch for; the library decides on every other one.
bool ParallelExpander::decodeBlock(
    const BlockBits& block, int digit, bool libraryOnly, const std::atomic<int>& cancel, std::vector<char>& output)
{
    if (block.to - block.from < 80 + 32)
        return false;
    const std::uint8_t* bytes = block.bytes.data();
    const std::size_t size = block.bytes.size();
    if (!libraryOnly && Bz2BlockDecoder::ofThisThread().decode(bytes, size, block.from, block.to, digit, output))
        return true;
    return decodeWithLibrary(streamOfOneBlock(bytes, size, block.from, block.to, digit), cancel, output);
}

ParallelExpander::BlockResult ParallelExpander::decodeRange(std::uint64_t from, std::uint64_t to) const
{
    BlockResult h;
    h.ok = decodeBlock(*blockBits(from, to), m_digit, m_libraryOnly, m_cancel, h.data);
    return h;
}

// Starts decoding the range from candidate `index` to the next one on a worker.
void ParallelExpander::submit(std::size_t index)
{
    const std::uint64_t from = m_candidates[index - m_firstCandidate].bit;
    const std::uint64_t to = m_candidates[index + 1 - m_firstCandidate].bit;
    const auto block = blockBits(from, to);
    const std::atomic<int>* batal = &m_cancel;
    const int digit = m_digit;
    const bool libraryOnly = m_libraryOnly;
    auto task = std::make_shared<std::packaged_task<BlockResult()>>([block, digit, libraryOnly, batal] {
        BlockResult h;
        h.ok = decodeBlock(*block, digit, libraryOnly, *batal, h.data);
        return h;
    });
    m_tasks.emplace(index, task->get_future());
    m_pool->submit([task] { (*task)(); });
}

int ParallelExpander::runParallel(QIODevice& input)
{
    if (!ensureBit(input, 32 + 80) || m_window.size() < 4 || std::memcmp(m_window.data(), "BZh", 3) != 0
        || m_window[3] < '1' || m_window[3] > '9')
        return -1;
    m_digit = m_window[3] - '0';
    const std::uint64_t blockLimit = maxBlockBits(m_digit);
    std::uint64_t posisi = 32;
    std::uint32_t combined = 0;
    std::size_t head = 0; // the candidate at `posisi`
    for (;;) {
        if (m_cancel.load())
            return Cancelled;
        // Input read ahead for one block, and for the blocks the workers decode ahead of it.
        const std::uint64_t headLimit = posisi / 8 + blockLimit / 8 + kReadSize;
        const std::uint64_t frontLimit = posisi / 8 + 8 * kReadSize;
        while (ensureCandidate(input, head, headLimit) && m_candidates[head - m_firstCandidate].bit < posisi)
            ++head;
        if (!ensureCandidate(input, head, headLimit) || m_candidates[head - m_firstCandidate].bit != posisi)
            return -1;
        if (m_candidates[head - m_firstCandidate].isEnd) {
            if (!ensureBit(input, posisi + 80))
                return -1;
            const auto crc
                = std::uint32_t(bz2bits::readBits(m_window.data(), m_window.size(), posisi + 48 - m_base * 8, 32));
            if (crc != combined)
                return -1;
            report(std::int64_t((posisi + 80 + 7) / 8));
            return drain() ? Success : WriteFailed;
        }
        // Keep the workers busy with the ranges ahead; a range needs its end candidate known.
        const std::size_t window = m_bigBlock ? 1 : std::size_t(2 * m_threads);
        for (std::size_t i = head; i < head + window * 2 && m_tasks.size() < window; ++i) {
            if (!ensureCandidate(input, i + 1, i == head ? headLimit : frontLimit))
                break;
            const auto& c = m_candidates[i - m_firstCandidate];
            if (!c.isEnd && !m_tasks.count(i) && m_candidates[i + 1 - m_firstCandidate].bit - c.bit <= blockLimit)
                submit(i);
        }
        BlockResult h;
        std::size_t next = head;
        auto t = m_tasks.find(head);
        if (t != m_tasks.end()) {
            h = t->second.get();
            m_tasks.erase(t);
            next = head + 1;
        }
        // Widen over false candidates until the range forms one block.
        for (int attempt = 0; !h.ok; ++attempt) {
            if (m_cancel.load())
                return Cancelled;
            if (attempt > kWideningLimit || !ensureCandidate(input, next + 1, headLimit))
                return -1;
            ++next;
            const std::uint64_t to = m_candidates[next - m_firstCandidate].bit;
            if (to - posisi > blockLimit)
                return -1;
            h = decodeRange(posisi, to);
        }
        combined = bz2bits::foldCrc(
            combined, std::uint32_t(bz2bits::readBits(m_window.data(), m_window.size(), posisi + 48 - m_base * 8, 32)));
        m_bigBlock = h.data.size() > kBigBlock;
        if (!emitOutput(h.data.data(), h.data.size()))
            return WriteFailed;
        for (std::size_t i = head + 1; i < next; ++i)
            m_tasks.erase(i);
        posisi = m_candidates[next - m_firstCandidate].bit;
        head = next;
        dropBefore(posisi);
        report(std::int64_t(posisi / 8));
    }
}

void ParallelExpander::report(std::int64_t consumed)
{
    if (consumed <= m_reported)
        return;
    m_reported = consumed;
    if (progress)
        progress(consumed, m_total);
}

// Drops the input and the candidates behind `bit`, once a read's worth has gathered: the move
// costs far less than the memory that waiting longer would hold.
void ParallelExpander::dropBefore(std::uint64_t bit)
{
    const std::uint64_t byte = bit / 8;
    if (byte - m_base >= kReadSize) {
        m_window.erase(m_window.begin(), m_window.begin() + std::ptrdiff_t(byte - m_base));
        m_base = byte;
    }
    std::size_t drop = 0;
    while (drop < m_candidates.size() && m_candidates[drop].bit < bit)
        ++drop;
    if (drop >= 4096) {
        m_candidates.erase(m_candidates.begin(), m_candidates.begin() + std::ptrdiff_t(drop));
        m_firstCandidate += drop;
    }
}

bool ParallelExpander::emitOutput(const char* data, std::size_t n)
{
    if (!m_rest.empty()) {
        const std::size_t take = std::min(n, kOutputUnit - m_rest.size());
        m_rest.insert(m_rest.end(), data, data + take);
        data += take;
        n -= take;
        if (m_rest.size() < kOutputUnit)
            return true;
        if (!m_sink(m_rest.data(), m_rest.size()))
            return false;
        m_emitted += m_rest.size();
        m_rest.clear();
    }
    const std::size_t whole = n / kOutputUnit * kOutputUnit;
    if (whole > 0) {
        if (!m_sink(data, whole))
            return false;
        m_emitted += whole;
    }
    m_rest.assign(data + whole, data + n);
    return true;
}

bool ParallelExpander::drain()
{
    if (m_rest.empty())
        return true;
    if (!m_sink(m_rest.data(), m_rest.size()))
        return false;
    m_emitted += m_rest.size();
    m_rest.clear();
    return true;
}

// The serial loop, from the start of the input; the first m_emitted bytes were handed out
// already and are only counted.
int ParallelExpander::runSerial(QIODevice& input)
{
    if (!input.seek(0))
        return BZ_IO_ERROR;
    bz_stream stream {};
    int code = BZ2_bzDecompressInit(&stream, 0, 0);
    if (code != BZ_OK)
        return code;
    std::vector<char> chunk(kSerialReadSize);
    std::vector<char> result(kOutputUnit);
    std::uint64_t skipped = 0;
    std::int64_t consumed = 0;
    bool exhausted = input.atEnd();
    // Writes the serial loop's output, skipping what the parallel run wrote before.
    auto put = [&](std::size_t n) {
        const std::size_t past = std::size_t(std::min<std::uint64_t>(n, m_emitted - skipped));
        skipped += past;
        return n == past || m_sink(result.data() + past, n - past);
    };
    stream.next_out = result.data();
    stream.avail_out = unsigned(kOutputUnit);
    for (;;) {
        if (stream.avail_in == 0 && !exhausted) {
            const qint64 n = input.read(chunk.data(), qint64(chunk.size()));
            if (n < 0) {
                code = BZ_IO_ERROR;
                break;
            }
            exhausted = n == 0 || input.atEnd();
            consumed += n;
            stream.next_in = chunk.data();
            stream.avail_in = unsigned(n);
            report(consumed);
        }
        code = BZ2_bzDecompress(&stream);
        const std::size_t filled = kOutputUnit - stream.avail_out;
        if (code == BZ_STREAM_END) {
            code = put(filled) ? Success : WriteFailed;
            break;
        }
        if (code != BZ_OK)
            break;
        if (stream.avail_out == 0) {
            if (!put(filled)) {
                code = WriteFailed;
                break;
            }
            stream.next_out = result.data();
            stream.avail_out = unsigned(kOutputUnit);
        } else if (exhausted && stream.avail_in == 0) {
            code = put(filled) ? BZ_UNEXPECTED_EOF : WriteFailed;
            break;
        }
        if (m_cancel.load()) {
            code = Cancelled;
            break;
        }
    }
    BZ2_bzDecompressEnd(&stream);
    return code;
}
