#include "ParallelDecryptor.h"

#include "bzip2/WorkerPool.h"
#include "ciphers/CipherStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"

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

ParallelDecryptor::ParallelDecryptor(int threadCount, ModeFactory buatMode, qint64 segment)
    : m_threads(threadCount < 1 ? 1 : threadCount)
    , m_makeMode(std::move(buatMode))
    , m_segment(segment > 0 ? segment : kSegment)
{
}

int ParallelDecryptor::run(
    QIODevice& input, qint64 size, const QByteArray& kunci, const QByteArray& iv, const Sink& sink)
{
    std::deque<std::future<SegmentResult>> inFlight;
    const std::size_t window = std::size_t(2 * m_threads);
    QByteArray segmentIv = iv;
    qint64 bytesRead = 0;
    WorkerPool pool(m_threads);
    // Takes the oldest segment's plaintext and hands it on.
    auto writeOne = [&]() -> int {
        const SegmentResult h = inFlight.front().get();
        inFlight.pop_front();
        if (h.code != CipherStatus::Success)
            return h.code;
        if (!sink(h.data))
            return WriteFailed;
        return Success;
    };
    while (bytesRead < size || !inFlight.empty()) {
        if (bytesRead >= size || inFlight.size() >= window) {
            if (const int code = writeOne())
                return code;
            continue;
        }
        const QByteArray segment = input.read(qMin(m_segment, size - bytesRead));
        if (segment.isEmpty() || segment.size() % qMax(1, iv.size()) != 0)
            return ReadFailed;
        bytesRead += segment.size();
        const QByteArray startIv = segmentIv;
        segmentIv = segment.right(iv.size());
        const ModeFactory make = m_makeMode;
        const QByteArray k = kunci;
        auto task = std::make_shared<std::packaged_task<SegmentResult()>>([make, k, startIv, segment] {
            SegmentResult h;
            QScopedPointer<ModeAlgoritmaBC> mode(make());
            QByteArray v = startIv;
            h.code = mode ? mode->siapkan(k, &v) : CipherStatus::NotSupported;
            if (h.code == CipherStatus::Success)
                h.code = mode->tambahBuka(segment, &h.data);
            return h;
        });
        inFlight.push_back(task->get_future());
        pool.submit([task] { (*task)(); });
    }
    return Success;
}
