#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Finds every bit position where a block magic or the end magic could start. Most hits are real
// block starts; a few may be false, when the 48 bits happen to occur inside compressed data.
namespace pemindaibz2 {

struct Kandidat {
    std::uint64_t bit; // absolute bit position in the stream
    bool akhir; // the end magic, else the block magic
};

// Scans the byte positions [dari, sampai) of a window whose first byte is the stream's byte
// `basis`; the window must hold at least 6 bytes past `sampai - 1`. Hits are appended in order.
void pindai(const std::uint8_t* jendela, std::size_t ukuran, std::uint64_t basis, std::uint64_t dari,
    std::uint64_t sampai, std::vector<Kandidat>& hasil);

} // namespace pemindaibz2
