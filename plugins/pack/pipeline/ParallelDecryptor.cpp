/*
 * Cuts the cipher span into segments and decrypts each on the worker pool with a fresh mode. Each
 * mode's IV is the cipher block just before its segment. Plaintexts go to the sink strictly in
 * submission order. The loop submits segments until 2 × threads are in flight, then waits on the
 * oldest future. A cipher or sink failure returns at once, while the scope guard waits out every
 * task still running.
 */
#include "ParallelDecryptor.h"

#include "bzip2/WorkerPool.h"
#include "ciphers/CipherStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"

#include <QScopeGuard>
#include <QScopedPointer>

#include <deque>
#include <future>
#include <memory>

namespace {

struct SegmentResult {
    int code = CipherStatus::Success;
    QByteArray data;
};

} // namespace

ParallelDecryptor::ParallelDecryptor(WorkerPool& pool, int threadCount, ModeFactory buatMode, qint64 segment)
    : m_pool(pool)
    , m_threads(threadCount < 1 ? 1 : threadCount)
    , m_makeMode(std::move(buatMode))
    , m_segment(segment)
{
}

int ParallelDecryptor::run(
    const QByteArray& cipher, qint64 from, qint64 size, const QByteArray& kunci, const QByteArray& iv, const Sink& sink)
{
    // The block size is taken from the IV length; an empty IV counts as one-byte blocks, so the
    // modulo checks never divide by zero.
    const int block = qMax(1, iv.size());
    if (from < 0 || size < 0 || from + size > cipher.size() || size % block != 0 || m_segment <= 0
        || m_segment % block != 0)
        return BadInput;
    std::deque<std::future<SegmentResult>> inFlight;
    // The segments point into the caller's bytes: no task may still be at work when this
    // returns, whatever the outcome.
    const auto drain = qScopeGuard([&inFlight] {
        for (auto& f : inFlight)
            f.wait();
    });
    // Two segments per thread keep the workers busy while the oldest is handed on, and bound the
    // plaintext held in memory.
    const std::size_t window = std::size_t(2 * m_threads);
    const char* previousBlock = iv.constData();
    qint64 taken = 0;
    // Takes the oldest segment's plaintext and hands it on.
    auto writeOne = [&]() -> int {
        // get() blocks until this segment's task has run; always taking the front keeps output in
        // input order however the tasks finish.
        const SegmentResult h = inFlight.front().get();
        inFlight.pop_front();
        if (h.code != CipherStatus::Success)
            return h.code;
        if (!sink(h.data))
            return WriteFailed;
        return Success;
    };
    while (taken < size || !inFlight.empty()) {
        if (taken >= size || inFlight.size() >= window) {
            if (const int code = writeOne())
                return code;
            continue;
        }
        const int n = int(qMin(m_segment, size - taken));
        const char* start = cipher.constData() + from + taken;
        const QByteArray segment = QByteArray::fromRawData(start, n);
        // The next segment's IV is this segment's last block: with 16-byte blocks and 65536-byte
        // segments, the second segment's IV is cipher bytes from+65520 to from+65535.
        const QByteArray startIv(previousBlock, block);
        previousBlock = start + n - block;
        taken += n;
        const ModeFactory make = m_makeMode;
        const QByteArray k = kunci;
        auto task = std::make_shared<std::packaged_task<SegmentResult()>>([make, k, startIv, segment] {
            SegmentResult h;
            QScopedPointer<ModeAlgoritmaBC> mode(make());
            QByteArray v = startIv;
            // A factory that returns null gives that segment NotSupported.
            h.code = mode ? mode->siapkan(k, &v) : CipherStatus::NotSupported;
            if (h.code == CipherStatus::Success)
                h.code = mode->tambahBuka(segment, &h.data);
            return h;
        });
        inFlight.push_back(task->get_future());
        m_pool.submit([task] { (*task)(); });
    }
    return Success;
}
