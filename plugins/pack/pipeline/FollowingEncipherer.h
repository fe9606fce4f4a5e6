#pragma once

#include "PackResult.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class ModeAlgoritmaBC;

// Encrypts the compressed file while the compressor is still writing it, on a thread of its
// own, so that sealing takes about as long as compressing alone. It follows the file and hands
// every 1024-byte piece to the mode as soon as a later byte exists; once the compressor has
// finished, the rest goes through, the very last piece with akhirTutup. The output is byte for
// byte what encrypting the finished file in one pass gives.
//
// The mode must be prepared (key and IV) and is used only by this thread until wait() returns.
class FollowingEncipherer {
public:
    // Failure codes of wait(); a refused piece gives the cipher mode's own code.
    enum : int { ReadFailed = -101, WriteFailed = -102, Cancelled = -103, WriterFailed = -104 };

    FollowingEncipherer(ModeAlgoritmaBC* mode, const QString& input, const QString& output,
        const std::atomic<int>& batal, std::atomic<int>* stopWriter);
    ~FollowingEncipherer();
    FollowingEncipherer(const FollowingEncipherer&) = delete;
    FollowingEncipherer& operator=(const FollowingEncipherer&) = delete;

    void start();
    // The compressor is done: with success the input file is complete.
    void writerDone(bool succeeded);
    // Waits for the thread; success when all of the input was encrypted and written. The reason
    // is empty when it only stopped because the compressor failed (which says why itself).
    PackResult wait();

private:
    void run();
    bool waitForData(qint64 position, qint64* available, bool* done);
    void failure(const PackResult& result);

    ModeAlgoritmaBC* m_mode;
    const QString m_input;
    const QString m_output;
    const std::atomic<int>& m_cancel;
    std::atomic<int>* m_stopWriter;

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_signal;
    bool m_writerDone = false;
    bool m_writerSucceeded = false;
    PackResult m_result = PackResult::failure(WriterFailed, QString());
};
