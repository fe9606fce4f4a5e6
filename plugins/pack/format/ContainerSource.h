#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

// Reads a merge container front to back and holds its last bytes (the tail) back, so the
// entries end where the tail begins whether the container's size is known (a file) or not
// (a stream that is still being expanded).
class ContainerSource {
public:
    // Reads up to n bytes into data: the count read, 0 at the end, -1 on failure.
    using Pull = std::function<qint64(char* data, qint64 n)>;

    // size: the container's size when known, -1 for a stream.
    ContainerSource(Pull pull, qint64 size);

    // Reads n bytes of the entries; false when fewer remain before the tail.
    bool read(char* data, qint64 n);
    // Whether at least one byte of the entries remains before the tail.
    bool moreEntries();
    // Bytes of the entries not yet read, when known (a file, or a stream that has ended); -1
    // otherwise.
    qint64 entryBytesLeft() const;
    // The tail, once no entry bytes remain: false unless exactly tailSize bytes are left.
    bool readTail(char* tail);
    // The container's size when known (-1 for a stream).
    qint64 knownSize() const { return m_size; }
    // Whether the input failed (not just ended).
    bool failed() const { return m_failed; }

private:
    std::size_t buffered() const { return m_end - m_start; }
    void fill(std::size_t wanted);

    Pull m_pull;
    const qint64 m_size;
    std::vector<char> m_buffer;
    std::size_t m_start = 0; // the unread bytes are [m_start, m_end)
    std::size_t m_end = 0;
    qint64 m_position = 0;
    bool m_ended = false;
    bool m_failed = false;
};
