#include "FollowingEncipherer.h"

#include "ciphers/CipherStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace {

constexpr int kPiece = 1024;
// How long to wait for the compressor before looking at the file again.
constexpr std::chrono::milliseconds kWaitPause(2);

} // namespace

FollowingEncipherer::FollowingEncipherer(ModeAlgoritmaBC* mode, const QString& input, const QString& output,
    const std::atomic<int>& batal, std::atomic<int>* stopWriter)
    : m_mode(mode)
    , m_input(input)
    , m_output(output)
    , m_cancel(batal)
    , m_stopWriter(stopWriter)
{
}

FollowingEncipherer::~FollowingEncipherer()
{
    if (m_thread.joinable()) {
        writerDone(false);
        m_thread.join();
    }
}

void FollowingEncipherer::start()
{
    m_thread = std::thread([this] { run(); });
}

void FollowingEncipherer::writerDone(bool succeeded)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_writerDone = true;
        m_writerSucceeded = succeeded;
    }
    m_signal.notify_all();
}

PackResult FollowingEncipherer::wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_result;
}

void FollowingEncipherer::failure(const PackResult& result)
{
    m_result = result;
    // The compressed data has nowhere to go: stop the compressor too.
    if (m_stopWriter)
        m_stopWriter->store(1);
}

// Waits until more than one piece lies beyond `position` or the compressor is done; gives the
// bytes available and whether the file is complete. False when the compressor failed.
bool FollowingEncipherer::waitForData(qint64 position, qint64* available, bool* done)
{
    for (;;) {
        bool writerDone, writerSucceeded;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            writerDone = m_writerDone;
            writerSucceeded = m_writerSucceeded;
        }
        if (writerDone && !writerSucceeded)
            return false;
        // Size as the file system has it now; after the compressor closed the file, final.
        *available = QFileInfo(m_input).size() - position;
        *done = writerDone;
        if (writerDone || *available > kPiece || m_cancel.load())
            return true;
        std::unique_lock<std::mutex> lock(m_lock);
        m_signal.wait_for(lock, kWaitPause, [this] { return m_writerDone; });
    }
}

void FollowingEncipherer::run()
{
    QFile from(m_input);
    QFile to(m_output);
    if (!from.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return failure(PackResult::readFailure(ReadFailed, QStringLiteral("cannot read"), m_input));
    if (!to.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failure(PackResult::fileFailure(WriteFailed, QStringLiteral("cannot write"), m_output));
    qint64 position = 0;
    QByteArray result;
    for (;;) {
        qint64 available = 0;
        bool done = false;
        if (!waitForData(position, &available, &done)) {
            // The compressor failed; it says why.
            m_result = PackResult::failure(WriterFailed, QString());
            return;
        }
        if (m_cancel.load())
            return failure(PackResult::failure(Cancelled, QStringLiteral("cancelled")));
        if (done && available <= 0)
            break;
        const bool last = done && available <= kPiece;
        const QByteArray piece = from.read(last ? available : kPiece);
        if (piece.size() != (last ? available : kPiece))
            return failure(PackResult::readFailure(ReadFailed, QStringLiteral("cannot read"), m_input));
        position += piece.size();
        const int code = last ? m_mode->akhirTutup(piece, &result) : m_mode->tambahTutup(piece, &result);
        if (code != CipherStatus::Success)
            return failure(PackResult::failure(code, QStringLiteral("cipher code %1").arg(code)));
        if (to.write(result) != result.size())
            return failure(PackResult::fileFailure(WriteFailed, QStringLiteral("cannot write"), m_output));
        if (last)
            break;
    }
    if (!to.flush())
        return failure(PackResult::fileFailure(WriteFailed, QStringLiteral("cannot write"), m_output));
    m_result = PackResult::success();
}
