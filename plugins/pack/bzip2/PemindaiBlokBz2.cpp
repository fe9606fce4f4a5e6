#include "PemindaiBlokBz2.h"

#include "BitBz2.h"

#include <array>

namespace {

// For each 16-bit value, which alignments of the two magics it fits: bit j (block magic) or
// bit 8 + j (end magic) is set when the value equals the magic's bits [j, j + 16). A magic
// starting at stream bit 8q - j puts exactly those bits at byte q, so one look-up per byte
// filters the positions to check in full.
struct Tabel {
    std::array<std::uint16_t, 65536> isi {};
    Tabel()
    {
        for (int j = 0; j < 8; ++j) {
            isi[(bz2bit::kMagicBlok >> (32 - j)) & 0xFFFF] |= std::uint16_t(1u << j);
            isi[(bz2bit::kMagicAkhir >> (32 - j)) & 0xFFFF] |= std::uint16_t(1u << (8 + j));
        }
    }
};

const Tabel& tabel()
{
    static const Tabel t;
    return t;
}

} // namespace

namespace pemindaibz2 {

void pindai(const std::uint8_t* jendela, std::size_t ukuran, std::uint64_t basis, std::uint64_t dari,
    std::uint64_t sampai, std::vector<Kandidat>& hasil)
{
    const auto& isi = tabel().isi;
    for (std::uint64_t q = dari; q < sampai; ++q) {
        const std::size_t i = std::size_t(q - basis);
        const std::uint16_t cocok = isi[std::size_t(jendela[i]) << 8 | jendela[i + 1]];
        if (cocok == 0)
            continue;
        for (int j = 7; j >= 0; --j) {
            const bool blok = cocok & (1u << j);
            const bool akhir = cocok & (1u << (8 + j));
            if ((!blok && !akhir) || 8 * q < basis * 8 + std::uint64_t(j))
                continue;
            const std::uint64_t relatif = 8 * (q - basis) - std::uint64_t(j);
            const std::uint64_t nilai = bz2bit::baca(jendela, ukuran, relatif, 48);
            if (blok && nilai == bz2bit::kMagicBlok)
                hasil.push_back({ 8 * q - std::uint64_t(j), false });
            else if (akhir && nilai == bz2bit::kMagicAkhir)
                hasil.push_back({ 8 * q - std::uint64_t(j), true });
        }
    }
}

} // namespace pemindaibz2
