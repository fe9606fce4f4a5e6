#pragma once

#include <QByteArray>
#include <QCryptographicHash>

#include <condition_variable>
#include <mutex>
#include <thread>

// Feeds a digest on a thread of its own, piece by piece and in order, while the caller goes on
// with the same piece (writing it, or taking other digests of it) and with reading the next.
// A package's whole-file SHA-1 is one long serial computation; run beside the rest of a pass
// over the package, it no longer adds its own time to that pass.
class HashBehind {
public:
    explicit HashBehind(QCryptographicHash& hash);
    ~HashBehind();
    HashBehind(const HashBehind&) = delete;
    HashBehind& operator=(const HashBehind&) = delete;

    // Hands a piece over; waits while the piece before it is still being taken in.
    void add(const QByteArray& piece);
    // Waits until every piece handed over is in the digest.
    void finish();

private:
    void run();

    QCryptographicHash& m_hash;
    std::mutex m_lock;
    std::condition_variable m_changed;
    QByteArray m_piece;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread; // last: started once the rest is ready
};
