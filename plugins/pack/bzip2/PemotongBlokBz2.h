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
class PemotongBlokBz2 {
public:
    explicit PemotongBlokBz2(int level);

    // Adds bytes; every completed piece is appended to `selesai`.
    void tambah(const char* data, std::size_t n, std::vector<std::vector<char>>& selesai);
    // The input has ended: hands out what is left (nothing for an empty input).
    void akhiri(std::vector<std::vector<char>>& selesai);

    // Bytes held for the piece being filled.
    std::size_t tertahan() const { return m_potongan.size(); }

private:
    void potong(std::vector<std::vector<char>>& selesai);

    const long m_batas;
    long m_isi = 0;
    int m_karakter = 256;
    int m_panjangRun = 0;
    std::vector<char> m_potongan;
};
