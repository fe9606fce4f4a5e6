#include "AlgoritmaAM4.h"

#include "KodeStatus.h"
#include "TabelAM4.h"

namespace {

constexpr int kJumlahSubkunci = 20;
constexpr int kBlok = 16;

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

inline quint32 rotl16_7(quint32 h)
{
    return ((h << 7) | (h >> 9)) & 0xFFFF;
}

inline quint32 s16(quint32 h)
{
    return (quint32(kTabelAM4S1[(h >> 8) & 0xFF]) << 8) | kTabelAM4S2[h & 0xFF];
}

inline quint32 s32(quint32 w)
{
    return (s16(w >> 16) << 16) | s16(w & 0xFFFF);
}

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

} // namespace

AlgoritmaAM4::AlgoritmaAM4()
{
    aturParameter();
}

void AlgoritmaAM4::aturParameter()
{
    jumlahSubkunci = kJumlahSubkunci;
    panjangKunci = 128;
    panjangBlok = 128;
    panjangWord = 32;
    sudahBerkunci = false;
}

// Multiplication modulo 2^16 + 1 by the low-minus-high reduction: for a product p = hi·2^16 + lo,
// p ≡ lo − hi, so no division is needed.
quint32 AlgoritmaAM4::kali16(quint32 a, quint32 b)
{
    a &= 0xFFFF;
    b &= 0xFFFF;
    if (a == 0)
        return (1 - b) & 0xFFFF;
    if (b == 0)
        return (1 - a) & 0xFFFF;
    const quint32 p = a * b;
    const quint32 lo = p & 0xFFFF;
    const quint32 hi = p >> 16;
    return (lo - hi + (lo < hi ? 1 : 0)) & 0xFFFF;
}

// The same reduction modulo 2^32 + 1 on a 64-bit product.
quint32 AlgoritmaAM4::kali32(quint32 a, quint32 b)
{
    if (a == 0)
        return 1 - b;
    if (b == 0)
        return 1 - a;
    const quint64 p = quint64(a) * b;
    const quint32 lo = quint32(p);
    const quint32 hi = quint32(p >> 32);
    return lo - hi + (lo < hi ? 1 : 0);
}

quint32 AlgoritmaAM4::fungsiF(quint32 m, quint32 k)
{
    const quint32 a = kali16(m >> 16, k >> 16);
    const quint32 b = kali16(m & 0xFFFF, rotl16_7(a));
    const quint32 t = kali16(s16(b), k & 0xFFFF);
    const quint32 u = kali16(s16(a), rotl16_7(t));
    return (u << 16) | t;
}

int AlgoritmaAM4::bangkitkanSubkunci(QByteArray kunci, QList<QByteArray>* subkunciKeluar)
{
    kodeKesalahan = KodeStatus::Sukses;
    if (kunci.size() < kBlok) {
        sudahBerkunci = false;
        return kodeKesalahan = KodeStatus::KunciPendek;
    }
    const auto* k = reinterpret_cast<const uchar*>(kunci.constData());
    quint32 s0 = bacaWord(k), s1 = bacaWord(k + 4), s2 = bacaWord(k + 8), s3 = bacaWord(k + 12);
    subkunci.clear();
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
        const quint32 m = kali32(x, s1);
        const quint32 t3 = s2 + m;
        s2 = s32(s3);
        s3 = t3;
        m_maju[size_t(j)] = s32(m);
        QByteArray word(4, '\0');
        tulisWord(m_maju[size_t(j)], reinterpret_cast<uchar*>(word.data()));
        subkunci.append(word);
    }
    for (int j = 0; j < kJumlahSubkunci; ++j)
        m_mundur[size_t(j)] = m_maju[size_t(kJumlahSubkunci - 1 - j)];
    if (subkunciKeluar)
        *subkunciKeluar = subkunci;
    sudahBerkunci = true;
    return kodeKesalahan;
}

void AlgoritmaAM4::subkunciBerubah()
{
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
        return kodeKesalahan = KodeStatus::BelumBerkunci;
    if (masukan.size() < kBlok)
        return kodeKesalahan = KodeStatus::BlokPendek;
    QByteArray hasil(kBlok, '\0');
    enkripsiKata(m_maju, reinterpret_cast<const uchar*>(masukan.constData()), reinterpret_cast<uchar*>(hasil.data()));
    if (keluaran)
        *keluaran = hasil;
    return kodeKesalahan = KodeStatus::Sukses;
}

int AlgoritmaAM4::prosesBlokMentah(const uchar* masukan, uchar* keluaran, bool dekripsi)
{
    if (!sudahBerkunci)
        return kodeKesalahan = KodeStatus::BelumBerkunci;
    enkripsiKata(dekripsi ? m_mundur : m_maju, masukan, keluaran);
    return kodeKesalahan = KodeStatus::Sukses;
}

void AlgoritmaAM4::enkripsiKata(const Jadwal& k, const uchar* masukan, uchar* keluaran)
{
    quint32 s0 = bacaWord(masukan), s1 = bacaWord(masukan + 4);
    quint32 s2 = bacaWord(masukan + 8), s3 = bacaWord(masukan + 12);
    s0 += k[0];
    s3 -= k[1];
    for (int r = 0; r < 8; ++r) {
        quint32 f = fungsiF(kali32(s3, s0), k[size_t(2 + 2 * r)]);
        s1 ^= f;
        s2 ^= f;
        s0 ^= s2;
        s1 += s0;
        s3 += s2;
        s1 = rotl(s1, s2);
        s3 = rotl(s3, s0);
        s0 = rotr(s0, s3);
        s2 = rotr(s2, s1);
        s0 -= s1;
        s2 -= s3;
        s3 ^= s1;
        f = fungsiF(kali32(s0, s3), k[size_t(3 + 2 * r)]);
        s1 ^= f;
        s2 ^= f;
        if (r != 7) {
            const quint32 t = s3;
            s3 = s2;
            s2 = s1;
            s1 = s0;
            s0 = t;
        }
    }
    s0 += k[18];
    s3 -= k[19];
    tulisWord(s3, keluaran);
    tulisWord(s2, keluaran + 4);
    tulisWord(s1, keluaran + 8);
    tulisWord(s0, keluaran + 12);
}
