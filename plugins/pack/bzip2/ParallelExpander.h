#pragma once

#include "Bz2BlockScanner.h"

#include <QIODevice>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <vector>

class WorkerPool;

// Expands the first bzip2 stream of an input with its blocks decoded side by side. Candidate
// block starts are found at any bit position; the range from one candidate to the next is
// decoded on a worker as a small stream of its own and accepted only when it forms exactly one
// block whose CRC holds. A range that fails is widened over the next candidate (which was then
// a false one). Output goes out in order and the combined CRC is checked at the end marker.
//
// Anything unexpected (a damaged or truncated stream, a block that does not decode) hands the
// input to the plain serial loop from the start, which then gives the serial result, code and
// partial output alike: the bytes already handed out are skipped, never written twice.
class ParallelExpander {
public:
    enum : int { Success = 0, WriteFailed = 1, Cancelled = 2 };

    using Sink = std::function<bool(const char*, std::size_t)>;

    ParallelExpander(int threads, Sink sink);
    ~ParallelExpander();
    ParallelExpander(const ParallelExpander&) = delete;
    ParallelExpander& operator=(const ParallelExpander&) = delete;

    // Expands `input` (seekable, read from its start); the result codes are the serial stage's.
    int run(QIODevice& input);
    void cancel() { m_cancel.store(1); }
    // The cancel flag, for a canceller that holds on to flags (any non-zero value cancels).
    std::atomic<int>& cancelFlag() { return m_cancel; }

    // Bytes of the input consumed so far and its size.
    std::function<void(std::int64_t, std::int64_t)> progress;

    // Whether the last run was handed to the serial loop.
    bool usedSerial() const { return m_serial; }
    // Fault injection for tests: adds a false candidate every `n` bits (0: none).
    void setFalseCandidateEvery(std::uint64_t n) { m_falseEvery = n; }
    // For tests: every block goes to the library, as a block our decoder refuses does.
    void setLibraryOnly(bool on) { m_libraryOnly = on; }

private:
    struct BlockResult {
        bool ok = false;
        std::vector<char> data;
    };
    // The whole bytes that hold one range of the input, and where the range lies in them.
    struct BlockBits {
        std::vector<std::uint8_t> bytes;
        std::uint64_t from = 0;
        std::uint64_t to = 0;
    };

    int runParallel(QIODevice& input);
    int runSerial(QIODevice& input);
    bool fillWindow(QIODevice& input);
    bool ensureCandidate(QIODevice& input, std::size_t index, std::uint64_t limit);
    void report(std::int64_t consumed);
    bool ensureBit(QIODevice& input, std::uint64_t bit);
    void submit(std::size_t index);
    BlockResult decodeRange(std::uint64_t from, std::uint64_t to) const;
    std::shared_ptr<const BlockBits> blockBits(std::uint64_t from, std::uint64_t to) const;
    static bool decodeBlock(
        const BlockBits& block, int digit, bool libraryOnly, const std::atomic<int>& cancel, std::vector<char>& output);
    bool emitOutput(const char* data, std::size_t n);
    bool drain();
    void dropBefore(std::uint64_t bit);

    const int m_threads;
    Sink m_sink;
    std::atomic<int> m_cancel { 0 };
    bool m_serial = false;
    std::uint64_t m_falseEvery = 0;
    bool m_libraryOnly = false;
    int m_digit = 9;

    // The part of the input still needed, from byte m_base on.
    std::vector<std::uint8_t> m_window;
    std::uint64_t m_base = 0;
    std::uint64_t m_scanned = 0;
    bool m_exhausted = false;
    std::int64_t m_total = 0;
    std::int64_t m_reported = 0;
    // Candidates from number m_firstCandidate on.
    std::vector<bz2scan::Candidate> m_candidates;
    std::size_t m_firstCandidate = 0;
    std::map<std::size_t, std::future<BlockResult>> m_tasks;
    bool m_bigBlock = false;

    // Output handed out in whole 2048-byte units until the end, as the serial loop writes it.
    std::uint64_t m_emitted = 0;
    std::vector<char> m_rest;
    std::unique_ptr<WorkerPool> m_pool; // last: its threads stop before the rest goes
};
