#pragma once

#include "BitBz2.h"
#include "PemotongBlokBz2.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class KolamPekerja;

// Compresses one input into a single standard bzip2 stream, with the blocks compressed side by
// side on worker threads. The input is cut where the library itself would close its blocks, each
// piece is compressed as a stream of its own, and the blocks are joined bit by bit after one
// header, followed by the end marker and the combined CRC: the result is byte for byte what one
// serial run of the library writes when fed in run mode and then finished.
//
// Memory stays bounded: at most a few pieces per worker are in flight at any time, and the
// joined bytes go to the destination as each piece is done, in order.
class KompresorParalel {
public:
    // Results: 0, the library's own (negative) codes, 1 when the destination refused bytes,
    // 2 when cancelled.
    enum : int { Sukses = 0, GagalTulis = 1, Dibatalkan = 2 };

    // Receives the compressed bytes in order; false stops the compression.
    using Tujuan = std::function<bool(const char*, std::size_t)>;

    KompresorParalel(int jumlahThread, Tujuan tujuan, int level = 9);
    ~KompresorParalel();
    KompresorParalel(const KompresorParalel&) = delete;
    KompresorParalel& operator=(const KompresorParalel&) = delete;

    int tambah(const char* data, std::size_t n);
    // Writes the rest, the end marker and the combined CRC. Call once, after the last `tambah`.
    int akhiri();
    // May be called from any thread; the running call returns 2 soon after.
    void batalkan() { m_batal.store(1); }
    // The cancel flag, for a canceller that holds on to flags (any non-zero value cancels).
    std::atomic<int>& benderaBatal() { return m_batal; }

    // Called on the caller's thread with the input bytes whose compressed form has been written.
    std::function<void(std::uint64_t)> kemajuan;

private:
    struct Hasil {
        int kode = Sukses;
        std::vector<std::uint8_t> data;
        std::uint64_t bitAkhir = 0; // where the end marker starts
        std::uint32_t crc = 0;
    };
    struct Potongan {
        std::future<Hasil> hasil;
        std::size_t ukuran;
    };

    int kirimSemua(std::vector<std::vector<char>>& potongan);
    int tulisSatu();
    Hasil mampatkan(const std::vector<char>& masukan) const;

    const int m_level;
    const int m_jendela;
    Tujuan m_tujuan;
    PemotongBlokBz2 m_pemotong;
    bz2bit::PenulisBit m_keluaran;
    bool m_headerDitulis = false;
    std::uint32_t m_crcGabungan = 0;
    std::uint64_t m_masukanSelesai = 0;
    std::size_t m_byteDiJalan = 0;
    int m_gagal = Sukses;
    std::atomic<int> m_batal { 0 };
    std::deque<Potongan> m_diJalan;
    std::unique_ptr<KolamPekerja> m_kolam; // last: its threads stop before the rest goes
};
