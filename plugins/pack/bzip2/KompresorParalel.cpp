#include "KompresorParalel.h"

#include "KolamPekerja.h"
#include "MemoriBz2.h"

#include <bzlib.h>

namespace {

constexpr int kWorkFactor = 30;
// Pieces of ordinary data are under 1 MB; a piece of long runs can reach about 46 MB, so the
// bytes in flight are capped too (one piece may always go).
constexpr std::size_t kBatasByteDiJalan = 24u * 1024 * 1024;

// Where the end marker of a one-block stream starts, or 0 when the stream does not end in
// exactly one well-formed marker carrying the block's CRC.
std::uint64_t cariAkhir(const std::vector<std::uint8_t>& s, std::uint32_t crc)
{
    const std::uint64_t total = std::uint64_t(s.size()) * 8;
    std::uint64_t ketemu = 0;
    int jumlah = 0;
    for (int pad = 0; pad < 8; ++pad) {
        if (total < std::uint64_t(bz2bit::kBitHeader + 2 * 80 + pad))
            break;
        const std::uint64_t pos = total - std::uint64_t(pad) - 80;
        if (bz2bit::baca(s.data(), s.size(), pos, 48) == bz2bit::kMagicAkhir
            && bz2bit::baca(s.data(), s.size(), pos + 48, 32) == crc
            && (pad == 0 || bz2bit::baca(s.data(), s.size(), total - std::uint64_t(pad), pad) == 0)) {
            ketemu = pos;
            ++jumlah;
        }
    }
    return jumlah == 1 ? ketemu : 0;
}

} // namespace

KompresorParalel::KompresorParalel(int jumlahThread, Tujuan tujuan, int level)
    : m_level(level)
    , m_jendela(2 * (jumlahThread < 1 ? 1 : jumlahThread) + 1)
    , m_tujuan(std::move(tujuan))
    , m_pemotong(level)
    , m_kolam(new KolamPekerja(jumlahThread))
{
}

KompresorParalel::~KompresorParalel()
{
    m_batal.store(1);
    m_kolam.reset();
}

int KompresorParalel::tambah(const char* data, std::size_t n)
{
    if (m_gagal != Sukses)
        return m_gagal;
    std::vector<std::vector<char>> potongan;
    // Large inputs are cut in slices so that pieces start compressing while the rest is scanned.
    constexpr std::size_t kIris = 1u << 20;
    for (std::size_t awal = 0; awal < n; awal += kIris) {
        m_pemotong.tambah(data + awal, std::min(kIris, n - awal), potongan);
        if (const int kode = kirimSemua(potongan))
            return m_gagal = kode;
    }
    return Sukses;
}

int KompresorParalel::akhiri()
{
    if (m_gagal != Sukses)
        return m_gagal;
    std::vector<std::vector<char>> potongan;
    m_pemotong.akhiri(potongan);
    int kode = kirimSemua(potongan);
    while (kode == Sukses && !m_diJalan.empty())
        kode = tulisSatu();
    if (kode != Sukses)
        return m_gagal = kode;
    if (!m_headerDitulis)
        m_keluaran.tulis(0x425A6830u + std::uint32_t(m_level), 32);
    m_keluaran.tulis(bz2bit::kMagicAkhir >> 16, 32);
    m_keluaran.tulis(bz2bit::kMagicAkhir & 0xFFFF, 16);
    m_keluaran.tulis(m_crcGabungan, 32);
    m_keluaran.genapkan();
    const auto& b = m_keluaran.bytes();
    if (!m_tujuan(reinterpret_cast<const char*>(b.data()), b.size()))
        return m_gagal = GagalTulis;
    m_keluaran.buangBytes();
    return Sukses;
}

int KompresorParalel::kirimSemua(std::vector<std::vector<char>>& potongan)
{
    for (std::vector<char>& p : potongan) {
        while (!m_diJalan.empty()
            && (int(m_diJalan.size()) >= m_jendela || m_byteDiJalan + p.size() > kBatasByteDiJalan)) {
            if (const int kode = tulisSatu())
                return kode;
        }
        if (m_batal.load())
            return Dibatalkan;
        auto bagian = std::make_shared<std::vector<char>>(std::move(p));
        auto tugas = std::make_shared<std::packaged_task<Hasil()>>([this, bagian] { return mampatkan(*bagian); });
        m_diJalan.push_back({ tugas->get_future(), bagian->size() });
        m_byteDiJalan += bagian->size();
        m_kolam->kirim([tugas] { (*tugas)(); });
    }
    potongan.clear();
    return Sukses;
}

// Joins the oldest piece in flight to the output.
int KompresorParalel::tulisSatu()
{
    Potongan p = std::move(m_diJalan.front());
    m_diJalan.pop_front();
    m_byteDiJalan -= p.ukuran;
    const Hasil h = p.hasil.get();
    if (m_batal.load())
        return Dibatalkan;
    if (h.kode != Sukses)
        return h.kode;
    if (!m_headerDitulis) {
        m_keluaran.tulis(0x425A6830u + std::uint32_t(m_level), 32);
        m_headerDitulis = true;
    }
    m_keluaran.salin(h.data.data(), h.data.size(), bz2bit::kBitHeader, h.bitAkhir - bz2bit::kBitHeader);
    m_crcGabungan = bz2bit::lipatCrc(m_crcGabungan, h.crc);
    const auto& b = m_keluaran.bytes();
    if (!m_tujuan(reinterpret_cast<const char*>(b.data()), b.size()))
        return GagalTulis;
    m_keluaran.buangBytes();
    m_masukanSelesai += p.ukuran;
    if (kemajuan)
        kemajuan(m_masukanSelesai);
    return Sukses;
}

// Runs on a worker: one piece as a stream of its own, fed the way the serial stage feeds it.
KompresorParalel::Hasil KompresorParalel::mampatkan(const std::vector<char>& masukan) const
{
    Hasil h;
    if (m_batal.load()) {
        h.kode = Dibatalkan;
        return h;
    }
    bz_stream aliran {};
    memoribz2::pasang(aliran);
    h.kode = BZ2_bzCompressInit(&aliran, m_level, 0, kWorkFactor);
    if (h.kode != BZ_OK)
        return h;
    h.data.resize(std::min<std::size_t>(masukan.size(), 1000000) + masukan.size() / 100 + 1024);
    aliran.next_in = const_cast<char*>(masukan.data());
    aliran.avail_in = static_cast<unsigned>(masukan.size());
    int kode = BZ_FINISH_OK;
    while (kode == BZ_FINISH_OK) {
        if (aliran.total_out_lo32 == h.data.size())
            h.data.resize(h.data.size() * 2);
        aliran.next_out = reinterpret_cast<char*>(h.data.data()) + aliran.total_out_lo32;
        aliran.avail_out = static_cast<unsigned>(h.data.size() - aliran.total_out_lo32);
        kode = BZ2_bzCompress(&aliran, BZ_FINISH);
    }
    h.data.resize(aliran.total_out_lo32);
    BZ2_bzCompressEnd(&aliran);
    if (kode != BZ_STREAM_END) {
        h.kode = kode;
        return h;
    }
    // The cut guarantees one block; a piece that does not end in one well-formed block is a
    // fault of the cut and must never reach a package.
    h.crc = std::uint32_t(bz2bit::baca(h.data.data(), h.data.size(), 80, 32));
    h.bitAkhir
        = bz2bit::baca(h.data.data(), h.data.size(), 32, 48) == bz2bit::kMagicBlok ? cariAkhir(h.data, h.crc) : 0;
    if (h.bitAkhir == 0)
        h.kode = BZ_CONFIG_ERROR;
    return h;
}
