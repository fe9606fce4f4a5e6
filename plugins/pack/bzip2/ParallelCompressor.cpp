#include "ParallelCompressor.h"

#include "Bz2Memory.h"
#include "WorkerPool.h"

#include <bzlib.h>

namespace {

constexpr int kWorkFactor = 30;
// Pieces of ordinary data are under 1 MB; a piece of long runs can reach about 46 MB, so the
// bytes in flight are capped too (one piece may always go).
constexpr std::size_t kMaxBytesInFlight = 24u * 1024 * 1024;

// Where the end marker of a one-block stream starts, or 0 when the stream does not end in
// exactly one well-formed marker carrying the block's CRC.
std::uint64_t findEnd(const std::vector<std::uint8_t>& s, std::uint32_t crc)
{
    const std::uint64_t total = std::uint64_t(s.size()) * 8;
    std::uint64_t found = 0;
    int count = 0;
    for (int pad = 0; pad < 8; ++pad) {
        if (total < std::uint64_t(bz2bits::kBitHeader + 2 * 80 + pad))
            break;
        const std::uint64_t pos = total - std::uint64_t(pad) - 80;
        if (bz2bits::readBits(s.data(), s.size(), pos, 48) == bz2bits::kEndMagic
            && bz2bits::readBits(s.data(), s.size(), pos + 48, 32) == crc
            && (pad == 0 || bz2bits::readBits(s.data(), s.size(), total - std::uint64_t(pad), pad) == 0)) {
            found = pos;
            ++count;
        }
    }
    return count == 1 ? found : 0;
}

} // namespace

ParallelCompressor::ParallelCompressor(int threads, Sink sink, int level)
    : m_level(level)
    , m_window(2 * (threads < 1 ? 1 : threads) + 1)
    , m_sink(std::move(sink))
    , m_cutter(level)
    , m_pool(new WorkerPool(threads))
{
}

ParallelCompressor::~ParallelCompressor()
{
    m_cancel.store(1);
    m_pool.reset();
}

int ParallelCompressor::add(const char* data, std::size_t n)
{
    if (m_failure != Success)
        return m_failure;
    std::vector<std::vector<char>> pieces;
    // Large inputs are cut in slices so that pieces start compressing while the rest is scanned.
    constexpr std::size_t kSlice = 1u << 20;
    for (std::size_t first = 0; first < n; first += kSlice) {
        m_cutter.add(data + first, std::min(kSlice, n - first), pieces);
        if (const int code = submitAll(pieces))
            return m_failure = code;
    }
    return Success;
}

int ParallelCompressor::finish()
{
    if (m_failure != Success)
        return m_failure;
    std::vector<std::vector<char>> pieces;
    m_cutter.finish(pieces);
    int code = submitAll(pieces);
    while (code == Success && !m_inFlight.empty())
        code = writeOne();
    if (code != Success)
        return m_failure = code;
    if (!m_headerWritten)
        m_output.putStreamHeader(m_level);
    m_output.putStreamEnd(m_combinedCrc);
    const auto& b = m_output.bytes();
    if (!m_sink(reinterpret_cast<const char*>(b.data()), b.size()))
        return m_failure = WriteFailed;
    m_output.dropBytes();
    return Success;
}

int ParallelCompressor::submitAll(std::vector<std::vector<char>>& pieces)
{
    for (std::vector<char>& p : pieces) {
        while (!m_inFlight.empty()
            && (int(m_inFlight.size()) >= m_window || m_bytesInFlight + p.size() > kMaxBytesInFlight)) {
            if (const int code = writeOne())
                return code;
        }
        if (m_cancel.load())
            return Cancelled;
        auto part = std::make_shared<std::vector<char>>(std::move(p));
        auto task = std::make_shared<std::packaged_task<Result()>>([this, part] { return compressPiece(*part); });
        m_inFlight.push_back({ task->get_future(), part->size() });
        m_bytesInFlight += part->size();
        m_pool->submit([task] { (*task)(); });
    }
    pieces.clear();
    return Success;
}

// Joins the oldest piece in flight to the output.
int ParallelCompressor::writeOne()
{
    Piece p = std::move(m_inFlight.front());
    m_inFlight.pop_front();
    m_bytesInFlight -= p.size;
    const Result h = p.result.get();
    if (m_cancel.load())
        return Cancelled;
    if (h.code != Success)
        return h.code;
    if (!m_headerWritten) {
        m_output.putStreamHeader(m_level);
        m_headerWritten = true;
    }
    m_output.copyBits(h.data.data(), h.data.size(), bz2bits::kBitHeader, h.endBit - bz2bits::kBitHeader);
    m_combinedCrc = bz2bits::foldCrc(m_combinedCrc, h.crc);
    const auto& b = m_output.bytes();
    if (!m_sink(reinterpret_cast<const char*>(b.data()), b.size()))
        return WriteFailed;
    m_output.dropBytes();
    m_inputDone += p.size;
    if (progress)
        progress(m_inputDone);
    return Success;
}

// Runs on a worker: one piece as a stream of its own, fed the way the serial stage feeds it.
ParallelCompressor::Result ParallelCompressor::compressPiece(const std::vector<char>& input) const
{
    Result h;
    if (m_cancel.load()) {
        h.code = Cancelled;
        return h;
    }
    bz_stream stream {};
    bz2memory::install(stream);
    h.code = BZ2_bzCompressInit(&stream, m_level, 0, kWorkFactor);
    if (h.code != BZ_OK)
        return h;
    // Each worker compresses into a buffer of its own that it keeps, and the piece keeps only
    // the bytes it needs: text shrinks to a quarter, and the pieces wait in line to be joined.
    thread_local std::vector<std::uint8_t> scratch;
    const std::size_t room = std::min<std::size_t>(input.size(), 1000000) + input.size() / 100 + 1024;
    if (scratch.size() < room)
        scratch.resize(room);
    stream.next_in = const_cast<char*>(input.data());
    stream.avail_in = static_cast<unsigned>(input.size());
    int code = BZ_FINISH_OK;
    while (code == BZ_FINISH_OK) {
        if (stream.total_out_lo32 == scratch.size())
            scratch.resize(scratch.size() * 2);
        stream.next_out = reinterpret_cast<char*>(scratch.data()) + stream.total_out_lo32;
        stream.avail_out = static_cast<unsigned>(scratch.size() - stream.total_out_lo32);
        code = BZ2_bzCompress(&stream, BZ_FINISH);
    }
    h.data.assign(scratch.begin(), scratch.begin() + std::ptrdiff_t(stream.total_out_lo32));
    BZ2_bzCompressEnd(&stream);
    if (code != BZ_STREAM_END) {
        h.code = code;
        return h;
    }
    // The cut guarantees one block; a piece that does not end in one well-formed block is a
    // fault of the cut and must never reach a package.
    h.crc = std::uint32_t(bz2bits::readBits(h.data.data(), h.data.size(), 80, 32));
    h.endBit
        = bz2bits::readBits(h.data.data(), h.data.size(), 32, 48) == bz2bits::kBlockMagic ? findEnd(h.data, h.crc) : 0;
    if (h.endBit == 0)
        h.code = BZ_CONFIG_ERROR;
    return h;
}
