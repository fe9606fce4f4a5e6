#pragma once

#include "Bz2Bits.h"
#include "Bz2BlockCutter.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class WorkerPool;

// Compresses one input into a single standard bzip2 stream, with the blocks compressed side by
// side on worker threads. The input is cut where the library itself would close its blocks, each
// piece is compressed as a stream of its own, and the blocks are joined bit by bit after one
// header, followed by the end marker and the combined CRC: the result is byte for byte what one
// serial run of the library writes when fed in run mode and then finished.
//
// Memory stays bounded: at most a few pieces per worker are in flight at any time, and the
// joined bytes go to the destination as each piece is done, in order.
class ParallelCompressor {
public:
    // Results: 0, the library's own (negative) codes, 1 when the destination refused bytes,
    // 2 when cancelled.
    enum : int { Success = 0, WriteFailed = 1, Cancelled = 2 };

    // Receives the compressed bytes in order; false stops the compression.
    using Sink = std::function<bool(const char*, std::size_t)>;

    ParallelCompressor(int threads, Sink sink, int level = 9);
    ~ParallelCompressor();
    ParallelCompressor(const ParallelCompressor&) = delete;
    ParallelCompressor& operator=(const ParallelCompressor&) = delete;

    int add(const char* data, std::size_t n);
    // Writes the rest, the end marker and the combined CRC. Call once, after the last `add`.
    int finish();
    // May be called from any thread; the running call returns 2 soon after.
    void cancel() { m_cancel.store(1); }
    // The cancel flag, for a canceller that holds on to flags (any non-zero value cancels).
    std::atomic<int>& cancelFlag() { return m_cancel; }

    // Called on the caller's thread with the input bytes whose compressed form has been written.
    std::function<void(std::uint64_t)> progress;

private:
    struct Result {
        int code = Success;
        std::vector<std::uint8_t> data;
        std::uint64_t endBit = 0; // where the end marker starts
        std::uint32_t crc = 0;
    };
    struct Piece {
        std::future<Result> result;
        std::size_t size;
    };

    int submitAll(std::vector<std::vector<char>>& pieces);
    int writeOne();
    Result compressPiece(const std::vector<char>& input) const;

    const int m_level;
    const int m_window;
    Sink m_sink;
    Bz2BlockCutter m_cutter;
    bz2bits::BitWriter m_output;
    bool m_headerWritten = false;
    std::uint32_t m_combinedCrc = 0;
    std::uint64_t m_inputDone = 0;
    std::size_t m_bytesInFlight = 0;
    int m_failure = Success;
    std::atomic<int> m_cancel { 0 };
    std::deque<Piece> m_inFlight;
    std::unique_ptr<WorkerPool> m_pool; // last: its threads stop before the rest goes
};
