#include "PemotongBlokBz2.h"

PemotongBlokBz2::PemotongBlokBz2(int level)
    : m_batas(100000L * level - 19)
{
}

// Closes the piece before the open run; the run moves on to the next piece.
void PemotongBlokBz2::potong(std::vector<std::vector<char>>& selesai)
{
    const std::size_t run = std::size_t(m_panjangRun);
    std::vector<char> berikut(m_potongan.end() - std::ptrdiff_t(run), m_potongan.end());
    m_potongan.resize(m_potongan.size() - run);
    selesai.push_back(std::move(m_potongan));
    m_potongan = std::move(berikut);
    m_isi = 0;
}

void PemotongBlokBz2::tambah(const char* data, std::size_t n, std::vector<std::vector<char>>& selesai)
{
    std::size_t awal = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (m_isi >= m_batas) {
            m_potongan.insert(m_potongan.end(), data + awal, data + i);
            awal = i;
            potong(selesai);
        }
        const int c = static_cast<unsigned char>(data[i]);
        if (c != m_karakter || m_panjangRun == 255) {
            if (m_karakter < 256)
                m_isi += m_panjangRun >= 4 ? 5 : m_panjangRun;
            m_karakter = c;
            m_panjangRun = 1;
        } else {
            ++m_panjangRun;
        }
    }
    m_potongan.insert(m_potongan.end(), data + awal, data + n);
}

// A block that filled up on the very last byte is closed while still in run mode, so the open
// run becomes a small last block of its own.
void PemotongBlokBz2::akhiri(std::vector<std::vector<char>>& selesai)
{
    if (m_isi >= m_batas)
        potong(selesai);
    if (!m_potongan.empty())
        selesai.push_back(std::move(m_potongan));
    m_potongan.clear();
    m_isi = 0;
    m_karakter = 256;
    m_panjangRun = 0;
}
