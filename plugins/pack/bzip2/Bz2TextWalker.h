#pragma once

#include <cstdint>
#include <vector>

// Rebuilds a bzip2 block's text from the table of its rows. The text is one walk through the
// table, one dependent step per byte, and each step waits on memory for the 3.6 MB table of a
// full block. So the walk is cut at rows spread over the table into segments, and several
// segments are walked side by side; the segments are then put back in text order by where each
// one ended. A block whose walk does not come out as one cycle through every row (a text that
// repeats itself, or a damaged block) is walked in one piece instead.
class Bz2TextWalker {
public:
    // `rows[r]` holds row r's successor << 8 | row r's byte, for `n` rows (fewer than 2^20);
    // the top bit of each entry must be clear, and the walker uses it. Writes the `n` bytes of
    // the text that begins at row `first` to `text`.
    void walk(std::uint32_t* rows, std::uint32_t n, std::uint32_t first, std::uint8_t* text);

private:
    struct Segment {
        std::uint32_t start = 0;
        std::uint32_t end = 0; // the row where the next segment begins
        std::uint32_t length = 0;
        std::vector<std::uint32_t> chunks;
    };

    bool walkSegments(std::uint32_t* rows, std::uint32_t n, std::uint32_t first, std::uint8_t* text);

    std::vector<Segment> m_segments;
    std::vector<std::uint8_t> m_arena;
};
