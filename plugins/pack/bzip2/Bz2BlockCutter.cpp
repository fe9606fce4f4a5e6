#include "Bz2BlockCutter.h"

Bz2BlockCutter::Bz2BlockCutter(int level)
    : m_limit(100000L * level - 19)
{
}

// Closes the piece before the open run; the run moves on to the next piece.
void Bz2BlockCutter::cut(std::vector<std::vector<char>>& finished)
{
    const std::size_t run = std::size_t(m_runLength);
    std::vector<char> next;
    // A piece of ordinary data ends near the limit; room for that at once spares the doubling.
    next.reserve(std::size_t(m_limit) + run + 1);
    next.assign(m_piece.end() - std::ptrdiff_t(run), m_piece.end());
    m_piece.resize(m_piece.size() - run);
    finished.push_back(std::move(m_piece));
    m_piece = std::move(next);
    m_fill = 0;
}

void Bz2BlockCutter::add(const char* data, std::size_t n, std::vector<std::vector<char>>& finished)
{
    std::size_t first = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (m_fill >= m_limit) {
            m_piece.insert(m_piece.end(), data + first, data + i);
            first = i;
            cut(finished);
        }
        const int c = static_cast<unsigned char>(data[i]);
        if (c != m_character || m_runLength == 255) {
            if (m_character < 256)
                m_fill += m_runLength >= 4 ? 5 : m_runLength;
            m_character = c;
            m_runLength = 1;
        } else {
            ++m_runLength;
        }
    }
    m_piece.insert(m_piece.end(), data + first, data + n);
}

// A block that filled up on the very last byte is closed while still in run mode, so the open
// run becomes a small last block of its own.
void Bz2BlockCutter::finish(std::vector<std::vector<char>>& finished)
{
    if (m_fill >= m_limit)
        cut(finished);
    if (!m_piece.empty())
        finished.push_back(std::move(m_piece));
    m_piece.clear();
    m_fill = 0;
    m_character = 256;
    m_runLength = 0;
}
