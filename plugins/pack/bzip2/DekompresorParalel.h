#pragma once

#include "PemindaiBlokBz2.h"

#include <QIODevice>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <vector>

class KolamPekerja;

// Expands the first bzip2 stream of an input with its blocks decoded side by side. Candidate
// block starts are found at any bit position; the range from one candidate to the next is
// decoded on a worker as a small stream of its own and accepted only when it forms exactly one
// block whose CRC holds. A range that fails is widened over the next candidate (which was then
// a false one). Output goes out in order and the combined CRC is checked at the end marker.
//
// Anything unexpected (a damaged or truncated stream, a block that does not decode) hands the
// input to the plain serial loop from the start, which then gives the serial result, code and
// partial output alike: the bytes already handed out are skipped, never written twice.
class DekompresorParalel {
public:
    enum : int { Sukses = 0, GagalTulis = 1, Dibatalkan = 2 };

    using Tujuan = std::function<bool(const char*, std::size_t)>;

    DekompresorParalel(int jumlahThread, Tujuan tujuan);
    ~DekompresorParalel();
    DekompresorParalel(const DekompresorParalel&) = delete;
    DekompresorParalel& operator=(const DekompresorParalel&) = delete;

    // Expands `masukan` (seekable, read from its start); the result codes are the serial stage's.
    int jalankan(QIODevice& masukan);
    void batalkan() { m_batal.store(1); }
    // The cancel flag, for a canceller that holds on to flags (any non-zero value cancels).
    std::atomic<int>& benderaBatal() { return m_batal; }

    // Bytes of the input consumed so far and its size.
    std::function<void(std::int64_t, std::int64_t)> kemajuan;

    // Whether the last run was handed to the serial loop.
    bool memakaiSerial() const { return m_serial; }
    // Fault injection for tests: adds a false candidate every `n` bits (0: none).
    void setKandidatPalsuSetiap(std::uint64_t n) { m_palsuSetiap = n; }

private:
    struct HasilBlok {
        bool ok = false;
        std::vector<char> data;
    };

    int jalankanParalel(QIODevice& masukan);
    int jalankanSerial(QIODevice& masukan);
    bool isiJendela(QIODevice& masukan);
    bool pastikanKandidat(QIODevice& masukan, std::size_t indeks, std::uint64_t batas);
    void lapor(std::int64_t dibaca);
    bool pastikanBit(QIODevice& masukan, std::uint64_t bit);
    void kirimTugas(std::size_t indeks);
    HasilBlok uraikanRentang(std::uint64_t dari, std::uint64_t sampai) const;
    std::shared_ptr<std::vector<std::uint8_t>> salinRentang(std::uint64_t dari, std::uint64_t sampai) const;
    bool keluarkan(const char* data, std::size_t n);
    bool tuntaskan();
    void buangSebelum(std::uint64_t bit);

    const int m_jumlahThread;
    Tujuan m_tujuan;
    std::atomic<int> m_batal { 0 };
    bool m_serial = false;
    std::uint64_t m_palsuSetiap = 0;
    int m_digit = 9;

    // The part of the input still needed, from byte m_basis on.
    std::vector<std::uint8_t> m_jendela;
    std::uint64_t m_basis = 0;
    std::uint64_t m_dipindai = 0;
    bool m_habis = false;
    std::int64_t m_total = 0;
    std::int64_t m_terlapor = 0;
    // Candidates from number m_kandidatAwal on.
    std::vector<pemindaibz2::Kandidat> m_kandidat;
    std::size_t m_kandidatAwal = 0;
    std::map<std::size_t, std::future<HasilBlok>> m_tugas;
    bool m_blokBesar = false;

    // Output handed out in whole 2048-byte units until the end, as the serial loop writes it.
    std::uint64_t m_dikeluarkan = 0;
    std::vector<char> m_sisa;
    std::unique_ptr<KolamPekerja> m_kolam; // last: its threads stop before the rest goes
};
