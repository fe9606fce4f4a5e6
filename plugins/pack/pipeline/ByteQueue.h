#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

// Carries bytes from one thread to another through a fixed amount of memory: the writer waits
// while the queue is full, the reader while it is empty. Either side may stop early; the other
// then learns it at its next call instead of waiting for ever.
class ByteQueue {
public:
    explicit ByteQueue(std::size_t capacity);

    // Adds all n bytes, waiting for room. False when the reader has stopped.
    bool push(const char* data, std::size_t n);
    // The writer is done; `complete` false means it stopped short of the end.
    void close(bool complete);
    // Takes up to n bytes, waiting until there are some or the writer has closed. 0 means the
    // writer closed and everything was taken.
    std::size_t pull(char* data, std::size_t n);
    // The reader needs nothing more: pending and later pushes are refused.
    void stopReading();
    // Whether the writer closed after handing over everything it meant to.
    bool complete() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<char> m_ring;
    std::size_t m_head = 0; // next byte to take
    std::size_t m_size = 0;
    bool m_closed = false;
    bool m_complete = false;
    bool m_readerStopped = false;
};
