#pragma once

#include <cstddef>
#include <vector>

// Finds where the bzip2 library closes its blocks when a stream is fed in run mode and then
// finished, so that every piece cut here compresses to exactly one block and the pieces'
// blocks, put one after another, are the bytes a single serial run would write.
//
// The library counts a block's fill after its first run-length stage: runs of 4 to 255 equal
// bytes take 5 places, shorter runs their length. Before taking each byte it closes the block
// once the fill reaches 100000 * level - 19; the run still open then starts the next block.
class Bz2BlockCutter {
public:
    explicit Bz2BlockCutter(int level);

    // Adds bytes; every completed piece is appended to `finished`.
    void add(const char* data, std::size_t n, std::vector<std::vector<char>>& finished);
    // The input has ended: hands out what is left (nothing for an empty input).
    void finish(std::vector<std::vector<char>>& finished);

    // Bytes held for the piece being filled.
    std::size_t held() const { return m_piece.size(); }

private:
    void cut(std::vector<std::vector<char>>& finished);

    const long m_limit;
    long m_fill = 0;
    int m_character = 256;
    int m_runLength = 0;
    std::vector<char> m_piece;
};
