/*
 * Hands pieces one at a time to a worker thread that adds them to the digest. add waits until the
 * single slot is free, and the worker copies the piece, hashes it outside the lock and frees the
 * slot. finish waits for the slot to empty.
 */
#include "HashBehind.h"

HashBehind::HashBehind(QCryptographicHash& hash)
    : m_hash(hash)
    , m_thread([this] { run(); })
{
}

HashBehind::~HashBehind()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HashBehind::add(const QByteArray& piece)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return !m_busy; });
    m_piece = piece;
    m_busy = true;
    hold.unlock();
    m_changed.notify_all();
}

void HashBehind::finish()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return !m_busy; });
}

void HashBehind::run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_busy || m_stopping; });
        // Stopping is honoured only with the slot empty, so a piece handed over before destruction
        // is still hashed.
        if (!m_busy)
            return;
        const QByteArray piece = m_piece;
        hold.unlock();
        m_hash.addData(piece);
        hold.lock();
        m_piece.clear();
        m_busy = false;
        m_changed.notify_all();
    }
}
