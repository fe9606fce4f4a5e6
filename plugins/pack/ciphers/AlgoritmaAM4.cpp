/*
 * Implements the package cipher's scalar path. The key schedule clocks a 64-bit linear feedback
 * register and mixes its output through multiplication modulo 2^32 + 1 and S-box words. The block
 * routine whitens, runs eight rounds and whitens again. bangkitkanSubkunci, or an explicit list
 * that pasangSubkunci installs, fills m_maju and its mirror m_mundur. Each block entry point picks
 * one of the two and runs enkripsiLajur, so decryption is the same code under the reversed
 * schedule. Many-block calls hand whole groups of eight to the vector routine first, then finish
 * with groups of four and single blocks.
 */
#include "AlgoritmaAM4.h"

#include "AM4Delapan.h"
#include "CipherStatus.h"
#include "TabelAM4.h"

namespace {

constexpr int kJumlahSubkunci = 20;
constexpr int kBlok = 16;

// Masking to 0..31 and returning x for a count of 0 avoids a shift by 32, which C++ leaves
// undefined; rotl(x, 32) returns x unchanged.
inline quint32 rotl(quint32 x, quint32 n)
{
    n &= 31;
    return n == 0 ? x : (x << n) | (x >> (32 - n));
}

inline quint32 rotr(quint32 x, quint32 n)
{
    n &= 31;
    return n == 0 ? x : (x >> n) | (x << (32 - n));
}

// Rotates a 16-bit value left by 7 within the low half: 0x8000 becomes 0x0040 and 0x0001 becomes
// 0x0080.
inline quint32 rotl16_7(quint32 h)
{
    return ((h << 7) | (h >> 9)) & 0xFFFF;
}

// Substitutes a 16-bit half bytewise, the high byte through kTabelAM4S1 and the low byte through
// kTabelAM4S2.
inline quint32 s16(quint32 h)
{
    return (quint32(kTabelAM4S1[(h >> 8) & 0xFF]) << 8) | kTabelAM4S2[h & 0xFF];
}

inline quint32 s32(quint32 w)
{
    return (s16(w >> 16) << 16) | s16(w & 0xFFFF);
}

// Words are big-endian: bytes 01 02 03 04 read as 0x01020304, and tulisWord writes them back in
// the same order.
inline quint32 bacaWord(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

inline void tulisWord(quint32 w, uchar* p)
{
    p[0] = uchar(w >> 24);
    p[1] = uchar(w >> 16);
    p[2] = uchar(w >> 8);
    p[3] = uchar(w);
}

// Multiplication modulo 2^16 + 1 by the low-minus-high reduction: for a product p = hi·2^16 + lo,
// p ≡ lo − hi, so no division is needed.
Q_ALWAYS_INLINE quint32 kali16(quint32 a, quint32 b)
{
    a &= 0xFFFF;
    b &= 0xFFFF;
    // A 0 operand stands for 2^16 ≡ −1, so the product is −b, which is 1 − b once written back in
    // 16 bits; for b = 1 that is 2^16, stored as 0.
    if (a == 0)
        return (1 - b) & 0xFFFF;
    if (b == 0)
        return (1 - a) & 0xFFFF;
    const quint32 p = a * b;
    const quint32 lo = p & 0xFFFF;
    const quint32 hi = p >> 16;
    // When lo < hi the difference wraps and the added 1 corrects it: 256·256 gives lo 0 and hi 1,
    // hence 0, meaning 2^16. With 3·65535, lo is 65533 and hi is 2, giving 65531, which is 196605
    // mod 65537.
    return (lo - hi + (lo < hi ? 1 : 0)) & 0xFFFF;
}

// The same reduction modulo 2^32 + 1 on a 64-bit product.
Q_ALWAYS_INLINE quint32 kali32(quint32 a, quint32 b)
{
    // As in kali16, a 0 operand stands for 2^32 ≡ −1, and the wrap of 32-bit arithmetic does the
    // work of the mask.
    if (a == 0)
        return 1 - b;
    if (b == 0)
        return 1 - a;
    const quint64 p = quint64(a) * b;
    const quint32 lo = quint32(p);
    const quint32 hi = quint32(p >> 32);
    return lo - hi + (lo < hi ? 1 : 0);
}

// The high halves of m and k give a. a, rotated by 7, multiplies the low half of m into b. The
// substituted b meets the low key half to give t, and the substituted a meets the rotated t to
// give u.
Q_ALWAYS_INLINE quint32 fungsiF(quint32 m, quint32 k)
{
    const quint32 a = kali16(m >> 16, k >> 16);
    const quint32 b = kali16(m & 0xFFFF, rotl16_7(a));
    const quint32 t = kali16(s16(b), k & 0xFFFF);
    const quint32 u = kali16(s16(a), rotl16_7(t));
    return (u << 16) | t;
}

} // namespace

AlgoritmaAM4::AlgoritmaAM4()
{
    aturParameter();
}

quint32 AlgoritmaAM4::kali16(quint32 a, quint32 b)
{
    return ::kali16(a, b);
}

quint32 AlgoritmaAM4::kali32(quint32 a, quint32 b)
{
    return ::kali32(a, b);
}

quint32 AlgoritmaAM4::fungsiF(quint32 m, quint32 k)
{
    return ::fungsiF(m, k);
}

void AlgoritmaAM4::aturParameter()
{
    jumlahSubkunci = kJumlahSubkunci;
    panjangKunci = 128;
    panjangBlok = 128;
    panjangWord = 32;
    sudahBerkunci = false;
}

int AlgoritmaAM4::bangkitkanSubkunci(QByteArray kunci, QList<QByteArray>* subkunciKeluar)
{
    kodeKesalahan = CipherStatus::Success;
    // Only the first 16 bytes are read. A shorter key marks the cipher unkeyed but leaves the
    // previous subkunci and native schedule in place.
    if (kunci.size() < kBlok) {
        sudahBerkunci = false;
        return kodeKesalahan = CipherStatus::ShortKey;
    }
    const auto* k = reinterpret_cast<const uchar*>(kunci.constData());
    quint32 s0 = bacaWord(k), s1 = bacaWord(k + 4), s2 = bacaWord(k + 8), s3 = bacaWord(k + 12);
    subkunci.clear();
    // For each subkey, the register s0:s1 advances by 64 clocks and is combined with s2 and s3 by
    // an add, an xor and a product modulo 2^32 + 1. s3 then moves into s2 through the S-box, and
    // the product, also through the S-box, becomes the subkey.
    for (int j = 0; j < kJumlahSubkunci; ++j) {
        // 64 clocks of the register s0:s1 with feedback taps 63, 3, 2 and 0.
        quint64 r = (quint64(s0) << 32) | s1;
        for (int i = 0; i < 64; ++i) {
            const quint64 n = ((r >> 63) ^ (r >> 3) ^ (r >> 2) ^ r) & 1;
            r = (r << 1) | n;
        }
        s0 = quint32(r >> 32);
        s1 = quint32(r);
        const quint32 x = (rotr(s2, 7) + s0) ^ s3;
        const quint32 m = ::kali32(x, s1);
        const quint32 t3 = s2 + m;
        s2 = s32(s3);
        s3 = t3;
        m_maju[size_t(j)] = s32(m);
        // The list copy is big-endian, the order subkunciBerubah reads back, so an exported list
        // reinstalled through pasangSubkunci rebuilds the same m_maju.
        QByteArray word(4, '\0');
        tulisWord(m_maju[size_t(j)], reinterpret_cast<uchar*>(word.data()));
        subkunci.append(word);
    }
    // m_mundur[j] = m_maju[19 − j]: the decryption schedule is the forward one read backwards.
    for (int j = 0; j < kJumlahSubkunci; ++j)
        m_mundur[size_t(j)] = m_maju[size_t(kJumlahSubkunci - 1 - j)];
    if (subkunciKeluar)
        *subkunciKeluar = subkunci;
    sudahBerkunci = true;
    return kodeKesalahan;
}

void AlgoritmaAM4::subkunciBerubah()
{
    // A refused list leaves sudahBerkunci false and subkunci empty, so nothing is read; otherwise
    // pasangSubkunci has already checked for twenty entries of four bytes each.
    if (!sudahBerkunci)
        return;
    for (int j = 0; j < kJumlahSubkunci; ++j)
        m_maju[size_t(j)] = bacaWord(reinterpret_cast<const uchar*>(subkunci.at(j).constData()));
    for (int j = 0; j < kJumlahSubkunci; ++j)
        m_mundur[size_t(j)] = m_maju[size_t(kJumlahSubkunci - 1 - j)];
}

int AlgoritmaAM4::enkripsiBlok(QByteArray masukan, QByteArray* keluaran)
{
    if (!sudahBerkunci)
        return kodeKesalahan = CipherStatus::NoKey;
    // Only the first 16 bytes of a longer input are used.
    if (masukan.size() < kBlok)
        return kodeKesalahan = CipherStatus::ShortBlock;
    QByteArray hasil(kBlok, '\0');
    enkripsiLajur<1>(
        m_maju, reinterpret_cast<const uchar*>(masukan.constData()), reinterpret_cast<uchar*>(hasil.data()));
    if (keluaran)
        *keluaran = hasil;
    return kodeKesalahan = CipherStatus::Success;
}

int AlgoritmaAM4::prosesBlokMentah(const uchar* masukan, uchar* keluaran, bool dekripsi)
{
    if (!sudahBerkunci)
        return kodeKesalahan = CipherStatus::NoKey;
    // All input is read before any output is written, so the two may be the same memory.
    enkripsiLajur<1>(dekripsi ? m_mundur : m_maju, masukan, keluaran);
    return kodeKesalahan = CipherStatus::Success;
}

template <int N> void AlgoritmaAM4::enkripsiLajur(const Jadwal& k, const uchar* masukan, uchar* keluaran)
{
    // Each array holds one of the four state words for all N blocks, so every inner loop over l
    // applies one step to independent blocks.
    quint32 s0[N], s1[N], s2[N], s3[N];
    for (int l = 0; l < N; ++l) {
        const uchar* p = masukan + 16 * l;
        // Input whitening adds k[0] to the first word and subtracts k[1] from the last; the output
        // step uses k[19] and k[18] on the words in mirrored positions.
        s0[l] = bacaWord(p) + k[0];
        s1[l] = bacaWord(p + 4);
        s2[l] = bacaWord(p + 8);
        s3[l] = bacaWord(p + 12) - k[1];
    }
    // The eight rounds consume k[2] through k[17], two per round: round r uses k[2 + 2r] and k[3 +
    // 2r], so round 7 uses k[16] and k[17].
    for (int r = 0; r < 8; ++r) {
        const quint32 ka = k[size_t(2 + 2 * r)], kb = k[size_t(3 + 2 * r)];
        for (int l = 0; l < N; ++l) {
            const quint32 f = ::fungsiF(::kali32(s3[l], s0[l]), ka);
            s1[l] ^= f;
            s2[l] ^= f;
            s0[l] ^= s2[l];
            s1[l] += s0[l];
            s3[l] += s2[l];
            // Rotation counts come from the state itself, and rotl and rotr reduce them to 0..31.
            s1[l] = rotl(s1[l], s2[l]);
            s3[l] = rotl(s3[l], s0[l]);
            s0[l] = rotr(s0[l], s3[l]);
            s2[l] = rotr(s2[l], s1[l]);
            s0[l] -= s1[l];
            s2[l] -= s3[l];
            s3[l] ^= s1[l];
        }
        for (int l = 0; l < N; ++l) {
            const quint32 f = ::fungsiF(::kali32(s0[l], s3[l]), kb);
            s1[l] ^= f;
            s2[l] ^= f;
            // The last round leaves the words in place, and the output step then writes them in
            // the order s3, s2, s1, s0.
            if (r != 7) {
                const quint32 t = s3[l];
                s3[l] = s2[l];
                s2[l] = s1[l];
                s1[l] = s0[l];
                s0[l] = t;
            }
        }
    }
    for (int l = 0; l < N; ++l) {
        uchar* p = keluaran + 16 * l;
        tulisWord(s3[l] - k[19], p);
        tulisWord(s2[l], p + 4);
        tulisWord(s1[l], p + 8);
        tulisWord(s0[l] + k[18], p + 12);
    }
}

int AlgoritmaAM4::prosesBanyakBlok(const uchar* masukan, uchar* keluaran, int jumlah, bool dekripsi)
{
    if (!sudahBerkunci)
        return kodeKesalahan = CipherStatus::NoKey;
    const Jadwal& k = dekripsi ? m_mundur : m_maju;
    // The vector routine takes whole groups of eight and returns its count, and the scalar passes
    // continue from there. With 13 blocks, that is 8 vector, one group of 4 and 1 single. Without
    // AVX2 it does 0, leaving three groups of 4 and 1 single.
    int i = am4delapan::prosesBanyak(k, masukan, keluaran, jumlah);
    for (; i + 4 <= jumlah; i += 4)
        enkripsiLajur<4>(k, masukan + 16 * i, keluaran + 16 * i);
    for (; i < jumlah; ++i)
        enkripsiLajur<1>(k, masukan + 16 * i, keluaran + 16 * i);
    return kodeKesalahan = CipherStatus::Success;
}
