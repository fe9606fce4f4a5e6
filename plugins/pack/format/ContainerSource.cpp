/*
 * Serves entry bytes from a buffer that is refilled through the pull function, and never hands out
 * the last kTailSize bytes as entry data. read needs n plus the tail size buffered, so whatever is
 * left when the input ends is the tail. With a known size, the remaining entry bytes are counted
 * from the position; for a stream they are known only once the input has ended.
 */
#include "ContainerSource.h"

#include "MergeFormat.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kPull = 256 * 1024;

} // namespace

ContainerSource::ContainerSource(Pull pull, qint64 size)
    : m_pull(std::move(pull))
    , m_size(size)
{
}

void ContainerSource::fill(std::size_t wanted)
{
    // Before each pull, the unread bytes are moved to the front, so the buffer grows only when
    // wanted itself exceeds its size.
    while (buffered() < wanted && !m_ended) {
        if (m_start > 0) {
            std::memmove(m_buffer.data(), m_buffer.data() + m_start, buffered());
            m_end -= m_start;
            m_start = 0;
        }
        if (m_buffer.size() < std::max(wanted, kPull))
            m_buffer.resize(std::max(wanted, kPull));
        const qint64 n = m_pull(m_buffer.data() + m_end, qint64(m_buffer.size() - m_end));
        if (n <= 0) {
            m_ended = true;
            m_failed = n < 0;
        } else {
            m_end += std::size_t(n);
        }
    }
}

bool ContainerSource::read(char* data, qint64 n)
{
    if (n < 0 || (m_size >= 0 && n > entryBytesLeft()))
        return false;
    // This holds the tail back: for n = 10 with a 22-byte tail, 32 bytes must be buffered, or the
    // entry would run into the tail.
    fill(std::size_t(n) + MergeFormat::kTailSize);
    if (buffered() < std::size_t(n) + MergeFormat::kTailSize)
        return false;
    std::memcpy(data, m_buffer.data() + m_start, std::size_t(n));
    m_start += std::size_t(n);
    m_position += n;
    return true;
}

bool ContainerSource::moreEntries()
{
    if (m_size >= 0)
        return entryBytesLeft() > 0;
    fill(MergeFormat::kTailSize + 1);
    return buffered() > std::size_t(MergeFormat::kTailSize);
}

qint64 ContainerSource::entryBytesLeft() const
{
    if (m_size >= 0)
        return m_size - MergeFormat::kTailSize - m_position;
    if (m_ended)
        return qint64(buffered()) - MergeFormat::kTailSize;
    return -1;
}

bool ContainerSource::readTail(char* tail)
{
    // Asking for one byte more than the tail exposes any extra bytes, and those make the
    // exact-size check below fail.
    fill(MergeFormat::kTailSize + 1);
    if (buffered() != std::size_t(MergeFormat::kTailSize))
        return false;
    std::memcpy(tail, m_buffer.data() + m_start, MergeFormat::kTailSize);
    m_start += MergeFormat::kTailSize;
    m_position += MergeFormat::kTailSize;
    return true;
}
