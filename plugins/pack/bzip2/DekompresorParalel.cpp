#include "DekompresorParalel.h"

#include "BitBz2.h"
#include "KolamPekerja.h"
#include "MemoriBz2.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kBacaan = 1u << 20;
// The serial loop's buffers: output is written in whole units of this size.
constexpr std::size_t kUnitKeluaran = 2048;
constexpr std::size_t kBacaanSerial = 5000;
// A false candidate inside a block is rare; a run of them is given up on after this many tries.
constexpr int kBatasPelebaran = 32;
// A block decoding to more than this keeps the others from starting ahead of it for a while,
// so that only one such block is held in memory at a time.
constexpr std::size_t kBlokBesar = 8u * 1024 * 1024;

// The longest a block of the given level can be in the stream: every symbol at most 20 bits,
// plus the tables and selectors.
std::uint64_t batasBitBlok(int digit)
{
    return std::uint64_t(digit) * 100000 * 20 + 400000;
}

} // namespace

DekompresorParalel::DekompresorParalel(int jumlahThread, Tujuan tujuan)
    : m_jumlahThread(jumlahThread < 1 ? 1 : jumlahThread)
    , m_tujuan(std::move(tujuan))
{
}

DekompresorParalel::~DekompresorParalel()
{
    m_batal.store(1);
    m_kolam.reset();
}

int DekompresorParalel::jalankan(QIODevice& masukan)
{
    m_total = masukan.size();
    m_kolam.reset(new KolamPekerja(m_jumlahThread));
    int kode = jalankanParalel(masukan);
    m_tugas.clear();
    m_kolam.reset();
    if (m_batal.load())
        return Dibatalkan;
    if (kode < 0) {
        // Negative here means "not for the parallel path": the serial loop decides.
        m_serial = true;
        m_jendela.clear();
        m_jendela.shrink_to_fit();
        kode = jalankanSerial(masukan);
    }
    return kode;
}

bool DekompresorParalel::isiJendela(QIODevice& masukan)
{
    if (m_habis)
        return false;
    const std::size_t lama = m_jendela.size();
    m_jendela.resize(lama + kBacaan);
    const qint64 n = masukan.read(reinterpret_cast<char*>(m_jendela.data() + lama), qint64(kBacaan));
    m_jendela.resize(lama + std::size_t(n > 0 ? n : 0));
    if (n <= 0 || masukan.atEnd())
        m_habis = true;
    // Scan every byte position that now has its 6 following bytes (all of them at the end).
    const std::uint64_t akhirJendela = m_basis + m_jendela.size();
    const std::uint64_t sampai = m_habis ? akhirJendela : (akhirJendela > 6 ? akhirJendela - 6 : 0);
    if (sampai > m_dipindai) {
        std::vector<pemindaibz2::Kandidat> baru;
        // The window is padded so that the look-ups near the end read zeros, not past it.
        m_jendela.resize(m_jendela.size() + 8, 0);
        pemindaibz2::pindai(m_jendela.data(), m_jendela.size() - 8, m_basis, m_dipindai, sampai, baru);
        m_jendela.resize(m_jendela.size() - 8);
        if (m_palsuSetiap > 0) {
            const std::uint64_t dari = m_dipindai * 8 > 7 ? m_dipindai * 8 - 7 : 0;
            for (std::uint64_t b = (dari + m_palsuSetiap - 1) / m_palsuSetiap * m_palsuSetiap; b < sampai * 8 - 7;
                 b += m_palsuSetiap)
                baru.push_back({ b, false });
            // Real hits come first, so a false one at the same place is the one dropped.
            std::stable_sort(baru.begin(), baru.end(), [](const auto& a, const auto& b) { return a.bit < b.bit; });
            baru.erase(
                std::unique(baru.begin(), baru.end(), [](const auto& a, const auto& b) { return a.bit == b.bit; }),
                baru.end());
        }
        m_kandidat.insert(m_kandidat.end(), baru.begin(), baru.end());
        m_dipindai = sampai;
    }
    return n > 0;
}

// Reads on until candidate number `indeks` is known; false when the input ends first.
// Reads on until candidate number `indeks` is known; false when the input ends first or the
// window would grow past byte `batas`.
bool DekompresorParalel::pastikanKandidat(QIODevice& masukan, std::size_t indeks, std::uint64_t batas)
{
    while (indeks >= m_kandidatAwal + m_kandidat.size()) {
        if (m_habis || m_basis + m_jendela.size() > batas)
            return false;
        isiJendela(masukan);
    }
    return true;
}

bool DekompresorParalel::pastikanBit(QIODevice& masukan, std::uint64_t bit)
{
    while (bit > (m_basis + m_jendela.size()) * 8) {
        if (m_habis)
            return false;
        isiJendela(masukan);
    }
    return true;
}

std::shared_ptr<std::vector<std::uint8_t>> DekompresorParalel::salinRentang(
    std::uint64_t dari, std::uint64_t sampai) const
{
    const std::size_t awal = std::size_t(dari / 8 - m_basis);
    const std::size_t akhir = std::min(m_jendela.size(), std::size_t((sampai + 7) / 8 - m_basis));
    return std::make_shared<std::vector<std::uint8_t>>(
        m_jendela.begin() + std::ptrdiff_t(awal), m_jendela.begin() + std::ptrdiff_t(akhir));
}

namespace {

// Decodes bits [dari, dari + n) of `potongan` as one block: a stream of its own is made of the
// header, the block, the end marker and the block's CRC as the combined CRC. The range is right
// exactly when the library reaches that end marker with no input left over.
bool uraikanBlok(const std::vector<std::uint8_t>& potongan, std::uint64_t dari, std::uint64_t n, int digit,
    const std::atomic<int>& batal, std::vector<char>& keluaran)
{
    if (n < 80 + 32)
        return false;
    bz2bit::PenulisBit aliranBaru;
    aliranBaru.tulis(0x425A6830u + std::uint32_t(digit), 32);
    aliranBaru.salin(potongan.data(), potongan.size(), dari, n);
    aliranBaru.tulis(bz2bit::kMagicAkhir >> 16, 32);
    aliranBaru.tulis(bz2bit::kMagicAkhir & 0xFFFF, 16);
    aliranBaru.tulis(bz2bit::baca(potongan.data(), potongan.size(), dari + 48, 32), 32);
    aliranBaru.genapkan();
    const std::vector<std::uint8_t>& s = aliranBaru.bytes();

    bz_stream aliran {};
    memoribz2::pasang(aliran);
    if (BZ2_bzDecompressInit(&aliran, 0, 0) != BZ_OK)
        return false;
    aliran.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(s.data()));
    aliran.avail_in = static_cast<unsigned>(s.size());
    keluaran.resize(1u << 20);
    std::size_t terisi = 0;
    bool ok = false;
    while (!batal.load()) {
        if (keluaran.size() - terisi < (1u << 16))
            keluaran.resize(keluaran.size() * 2);
        aliran.next_out = keluaran.data() + terisi;
        aliran.avail_out = static_cast<unsigned>(keluaran.size() - terisi);
        const int kode = BZ2_bzDecompress(&aliran);
        terisi = keluaran.size() - aliran.avail_out;
        if (kode == BZ_STREAM_END) {
            ok = aliran.avail_in == 0;
            break;
        }
        if (kode != BZ_OK || (aliran.avail_in == 0 && aliran.avail_out != 0))
            break;
    }
    BZ2_bzDecompressEnd(&aliran);
    keluaran.resize(ok ? terisi : 0);
    return ok;
}

} // namespace

DekompresorParalel::HasilBlok DekompresorParalel::uraikanRentang(std::uint64_t dari, std::uint64_t sampai) const
{
    HasilBlok h;
    const auto potongan = salinRentang(dari, sampai);
    h.ok = uraikanBlok(*potongan, dari % 8, sampai - dari, m_digit, m_batal, h.data);
    return h;
}

// Starts decoding the range from candidate `indeks` to the next one on a worker.
void DekompresorParalel::kirimTugas(std::size_t indeks)
{
    const std::uint64_t dari = m_kandidat[indeks - m_kandidatAwal].bit;
    const std::uint64_t sampai = m_kandidat[indeks + 1 - m_kandidatAwal].bit;
    const auto potongan = salinRentang(dari, sampai);
    const int digit = m_digit;
    const std::atomic<int>* batal = &m_batal;
    auto tugas = std::make_shared<std::packaged_task<HasilBlok()>>([potongan, dari, sampai, digit, batal] {
        HasilBlok h;
        h.ok = uraikanBlok(*potongan, dari % 8, sampai - dari, digit, *batal, h.data);
        return h;
    });
    m_tugas.emplace(indeks, tugas->get_future());
    m_kolam->kirim([tugas] { (*tugas)(); });
}

int DekompresorParalel::jalankanParalel(QIODevice& masukan)
{
    if (!pastikanBit(masukan, 32 + 80) || m_jendela.size() < 4 || std::memcmp(m_jendela.data(), "BZh", 3) != 0
        || m_jendela[3] < '1' || m_jendela[3] > '9')
        return -1;
    m_digit = m_jendela[3] - '0';
    const std::uint64_t batasBlok = batasBitBlok(m_digit);
    std::uint64_t posisi = 32;
    std::uint32_t gabungan = 0;
    std::size_t kepala = 0; // the candidate at `posisi`
    for (;;) {
        if (m_batal.load())
            return Dibatalkan;
        // Input read ahead for one block, and for the blocks the workers decode ahead of it.
        const std::uint64_t batasKepala = posisi / 8 + batasBlok / 8 + kBacaan;
        const std::uint64_t batasDepan = posisi / 8 + 8 * kBacaan;
        while (pastikanKandidat(masukan, kepala, batasKepala) && m_kandidat[kepala - m_kandidatAwal].bit < posisi)
            ++kepala;
        if (!pastikanKandidat(masukan, kepala, batasKepala) || m_kandidat[kepala - m_kandidatAwal].bit != posisi)
            return -1;
        if (m_kandidat[kepala - m_kandidatAwal].akhir) {
            if (!pastikanBit(masukan, posisi + 80))
                return -1;
            const auto crc
                = std::uint32_t(bz2bit::baca(m_jendela.data(), m_jendela.size(), posisi + 48 - m_basis * 8, 32));
            if (crc != gabungan)
                return -1;
            lapor(std::int64_t((posisi + 80 + 7) / 8));
            return tuntaskan() ? Sukses : GagalTulis;
        }
        // Keep the workers busy with the ranges ahead; a range needs its end candidate known.
        const std::size_t jendela = m_blokBesar ? 1 : std::size_t(2 * m_jumlahThread);
        for (std::size_t i = kepala; i < kepala + jendela * 2 && m_tugas.size() < jendela; ++i) {
            if (!pastikanKandidat(masukan, i + 1, i == kepala ? batasKepala : batasDepan))
                break;
            const auto& c = m_kandidat[i - m_kandidatAwal];
            if (!c.akhir && !m_tugas.count(i) && m_kandidat[i + 1 - m_kandidatAwal].bit - c.bit <= batasBlok)
                kirimTugas(i);
        }
        HasilBlok h;
        std::size_t berikut = kepala;
        auto t = m_tugas.find(kepala);
        if (t != m_tugas.end()) {
            h = t->second.get();
            m_tugas.erase(t);
            berikut = kepala + 1;
        }
        // Widen over false candidates until the range forms one block.
        for (int coba = 0; !h.ok; ++coba) {
            if (m_batal.load())
                return Dibatalkan;
            if (coba > kBatasPelebaran || !pastikanKandidat(masukan, berikut + 1, batasKepala))
                return -1;
            ++berikut;
            const std::uint64_t sampai = m_kandidat[berikut - m_kandidatAwal].bit;
            if (sampai - posisi > batasBlok)
                return -1;
            h = uraikanRentang(posisi, sampai);
        }
        gabungan = bz2bit::lipatCrc(
            gabungan, std::uint32_t(bz2bit::baca(m_jendela.data(), m_jendela.size(), posisi + 48 - m_basis * 8, 32)));
        m_blokBesar = h.data.size() > kBlokBesar;
        if (!keluarkan(h.data.data(), h.data.size()))
            return GagalTulis;
        for (std::size_t i = kepala + 1; i < berikut; ++i)
            m_tugas.erase(i);
        posisi = m_kandidat[berikut - m_kandidatAwal].bit;
        kepala = berikut;
        buangSebelum(posisi);
        lapor(std::int64_t(posisi / 8));
    }
}

void DekompresorParalel::lapor(std::int64_t dibaca)
{
    if (dibaca <= m_terlapor)
        return;
    m_terlapor = dibaca;
    if (kemajuan)
        kemajuan(dibaca, m_total);
}

// Drops the input and the candidates behind `bit`, once enough has gathered to be worth a move.
void DekompresorParalel::buangSebelum(std::uint64_t bit)
{
    const std::uint64_t byte = bit / 8;
    if (byte - m_basis >= 4 * kBacaan) {
        m_jendela.erase(m_jendela.begin(), m_jendela.begin() + std::ptrdiff_t(byte - m_basis));
        m_basis = byte;
    }
    std::size_t buang = 0;
    while (buang < m_kandidat.size() && m_kandidat[buang].bit < bit)
        ++buang;
    if (buang >= 4096) {
        m_kandidat.erase(m_kandidat.begin(), m_kandidat.begin() + std::ptrdiff_t(buang));
        m_kandidatAwal += buang;
    }
}

bool DekompresorParalel::keluarkan(const char* data, std::size_t n)
{
    if (!m_sisa.empty()) {
        const std::size_t ambil = std::min(n, kUnitKeluaran - m_sisa.size());
        m_sisa.insert(m_sisa.end(), data, data + ambil);
        data += ambil;
        n -= ambil;
        if (m_sisa.size() < kUnitKeluaran)
            return true;
        if (!m_tujuan(m_sisa.data(), m_sisa.size()))
            return false;
        m_dikeluarkan += m_sisa.size();
        m_sisa.clear();
    }
    const std::size_t utuh = n / kUnitKeluaran * kUnitKeluaran;
    if (utuh > 0) {
        if (!m_tujuan(data, utuh))
            return false;
        m_dikeluarkan += utuh;
    }
    m_sisa.assign(data + utuh, data + n);
    return true;
}

bool DekompresorParalel::tuntaskan()
{
    if (m_sisa.empty())
        return true;
    if (!m_tujuan(m_sisa.data(), m_sisa.size()))
        return false;
    m_dikeluarkan += m_sisa.size();
    m_sisa.clear();
    return true;
}

// The serial loop, from the start of the input; the first m_dikeluarkan bytes were handed out
// already and are only counted.
int DekompresorParalel::jalankanSerial(QIODevice& masukan)
{
    if (!masukan.seek(0))
        return BZ_IO_ERROR;
    bz_stream aliran {};
    int kode = BZ2_bzDecompressInit(&aliran, 0, 0);
    if (kode != BZ_OK)
        return kode;
    std::vector<char> bacaan(kBacaanSerial);
    std::vector<char> hasil(kUnitKeluaran);
    std::uint64_t dilewati = 0;
    std::int64_t dibaca = 0;
    bool habis = masukan.atEnd();
    // Writes the serial loop's output, skipping what the parallel run wrote before.
    auto tulis = [&](std::size_t n) {
        const std::size_t lewat = std::size_t(std::min<std::uint64_t>(n, m_dikeluarkan - dilewati));
        dilewati += lewat;
        return n == lewat || m_tujuan(hasil.data() + lewat, n - lewat);
    };
    aliran.next_out = hasil.data();
    aliran.avail_out = unsigned(kUnitKeluaran);
    for (;;) {
        if (aliran.avail_in == 0 && !habis) {
            const qint64 n = masukan.read(bacaan.data(), qint64(bacaan.size()));
            if (n < 0) {
                kode = BZ_IO_ERROR;
                break;
            }
            habis = n == 0 || masukan.atEnd();
            dibaca += n;
            aliran.next_in = bacaan.data();
            aliran.avail_in = unsigned(n);
            lapor(dibaca);
        }
        kode = BZ2_bzDecompress(&aliran);
        const std::size_t terisi = kUnitKeluaran - aliran.avail_out;
        if (kode == BZ_STREAM_END) {
            kode = tulis(terisi) ? Sukses : GagalTulis;
            break;
        }
        if (kode != BZ_OK)
            break;
        if (aliran.avail_out == 0) {
            if (!tulis(terisi)) {
                kode = GagalTulis;
                break;
            }
            aliran.next_out = hasil.data();
            aliran.avail_out = unsigned(kUnitKeluaran);
        } else if (habis && aliran.avail_in == 0) {
            kode = tulis(terisi) ? BZ_UNEXPECTED_EOF : GagalTulis;
            break;
        }
        if (m_batal.load()) {
            kode = Dibatalkan;
            break;
        }
    }
    BZ2_bzDecompressEnd(&aliran);
    return kode;
}
