/*
 * Implements a ring buffer behind one mutex and one condition variable. m_head is the oldest byte
 * and m_size the count of bytes held, so free space begins at (m_head + m_size) modulo the
 * capacity. Writer and reader wait on the same variable for different conditions, so every change
 * wakes all waiters.
 */
#include "ByteQueue.h"

#include <algorithm>
#include <cstring>

ByteQueue::ByteQueue(std::size_t capacity)
    : m_ring(std::max<std::size_t>(capacity, 1))
{
}

bool ByteQueue::push(const char* data, std::size_t n)
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (n > 0) {
        m_changed.wait(lock, [this] { return m_readerStopped || m_size < m_ring.size(); });
        if (m_readerStopped)
            return false;
        const std::size_t tail = (m_head + m_size) % m_ring.size();
        // A copy never runs past the end of the ring; the wrapped part goes in the next pass. For
        // example, with capacity 8, head 6 and size 1: tail is 7 and room is 1.
        const std::size_t room = std::min(m_ring.size() - m_size, m_ring.size() - tail);
        const std::size_t now = std::min(n, room);
        std::memcpy(m_ring.data() + tail, data, now);
        m_size += now;
        data += now;
        n -= now;
        m_changed.notify_all();
    }
    return true;
}

void ByteQueue::close(bool complete)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_closed = true;
    m_complete = complete;
    m_changed.notify_all();
}

std::size_t ByteQueue::pull(char* data, std::size_t n)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The wait ends only when there is data or the writer has closed; stopReading does not wake a
    // pending pull.
    m_changed.wait(lock, [this] { return m_size > 0 || m_closed; });
    std::size_t taken = 0;
    while (taken < n && m_size > 0) {
        const std::size_t now = std::min({ n - taken, m_size, m_ring.size() - m_head });
        std::memcpy(data + taken, m_ring.data() + m_head, now);
        m_head = (m_head + now) % m_ring.size();
        m_size -= now;
        taken += now;
    }
    m_changed.notify_all();
    return taken;
}

void ByteQueue::stopReading()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_readerStopped = true;
    m_changed.notify_all();
}

bool ByteQueue::complete() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closed && m_complete;
}
