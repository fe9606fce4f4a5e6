#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Finds every bit position where a block magic or the end magic could start. Most hits are real
// block starts; a few may be false, when the 48 bits happen to occur inside compressed data.
namespace bz2scan {

struct Candidate {
    std::uint64_t bit; // absolute bit position in the stream
    bool isEnd; // the end magic, else the block magic
};

// Scans the byte positions [from, to) of a window whose first byte is the stream's byte
// `base`; the window must hold at least 6 bytes past `to - 1`. Hits are appended in order.
void scan(const std::uint8_t* window, std::size_t size, std::uint64_t base, std::uint64_t from, std::uint64_t to,
    std::vector<Candidate>& result);

} // namespace bz2scan
