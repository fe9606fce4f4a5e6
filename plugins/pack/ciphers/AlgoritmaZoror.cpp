/*
 * Implements the Zoror family on four-byte columns. A keyed mixing step multiplies bytes modulo
 * 257, and each round step feeds one column's F output into the next column and rotates the column
 * after by a count that F derives. bangkitkanSubkunci expands the key into jumlahSubkunci columns,
 * kept both as kunciPutaran and as the byte-array list. subkunciBerubah rebuilds kunciPutaran
 * whenever a list is installed. Every block call ends in jalankanPutaran, which serves both
 * directions by mirroring the key index, the column walk and the rotation.
 */
#include "AlgoritmaZoror.h"

#include "CipherStatus.h"
#include "TabelZoror.h"

#include <algorithm>

namespace {

using Kolom = AlgoritmaZoror::Kolom;

// A byte as a factor modulo 257: 0 counts as 256, so no product is ever 0.
inline int z(quint8 b)
{
    return b == 0 ? 256 : b;
}

// Output byte j is the sum over i of b[i]·a[(i + j) mod 4] mod 257, taken mod 256; with all inputs
// 1, each term is 1 and every byte is 4. Inputs lie in 1..256, so each product is at most 65536
// and no term is 0 modulo the prime 257.
Kolom campur(const std::array<int, 4>& a, const std::array<int, 4>& b)
{
    Kolom hasil {};
    for (int j = 0; j < 4; ++j) {
        int jumlah = 0;
        for (int i = 0; i < 4; ++i)
            jumlah += (b[size_t(i)] * a[size_t((i + j) % 4)]) % 257;
        hasil[size_t(j)] = quint8(jumlah % 256);
    }
    return hasil;
}

inline quint32 keWord(const Kolom& k)
{
    return (quint32(k[0]) << 24) | (quint32(k[1]) << 16) | (quint32(k[2]) << 8) | k[3];
}

inline Kolom dariWord(quint32 w)
{
    return Kolom { quint8(w >> 24), quint8(w >> 16), quint8(w >> 8), quint8(w) };
}

// Rotates the column left by n mod 32 as a big-endian 32-bit word; a count of 0 or 32 leaves it
// unchanged.
inline Kolom putar(const Kolom& x, int n)
{
    n &= 31;
    const quint32 w = keWord(x);
    return dariWord(n == 0 ? w : (w << n) | (w >> (32 - n)));
}

inline void xorKolom(Kolom& x, const Kolom& y)
{
    for (size_t b = 0; b < 4; ++b)
        x[b] ^= y[b];
}

inline Kolom substitusi(const Kolom& x)
{
    return Kolom { kTabelZororT[x[0]], kTabelZororT[x[1]], kTabelZororT[x[2]], kTabelZororT[x[3]] };
}

constexpr int kKolomMaks = 8;

} // namespace

AlgoritmaZoror::AlgoritmaZoror()
{
    aturParameter();
}

void AlgoritmaZoror::aturParameter()
{
    aturDengan(128, 128, 8);
}

void AlgoritmaZoror::aturDengan(int bitKunci, int bitBlok, int putaran)
{
    panjangKunci = bitKunci;
    panjangBlok = bitBlok;
    panjangWord = 32;
    panjangKolom = 4;
    jumlahPutaran = putaran;
    jumlahKolom = bitBlok / 32;
    jumlahSubkunci = putaran * jumlahKolom + 2;
    sudahBerkunci = false;
}

AlgoritmaZoror::Kolom AlgoritmaZoror::fungsiG(const Kolom& x, const Kolom& y)
{
    return campur({ z(x[0]), z(x[1]), z(x[2]), z(x[3]) }, { z(y[0]), z(y[1]), z(y[2]), z(y[3]) });
}

AlgoritmaZoror::Kolom AlgoritmaZoror::fungsiF(const Kolom& x, const Kolom& k, int* rotasi)
{
    const Kolom t
        = campur({ z(kTabelZororT[x[0]]), z(kTabelZororT[x[1]]), z(kTabelZororT[x[2]]), z(kTabelZororT[x[3]]) },
            { z(k[0]), z(k[1]), z(k[2]), z(k[3]) });
    const int t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
    // The rotation is built from bits of t alone: a is at most 30, r & 31 at most 31 and c at most
    // 15, so their xor lies in 0..31.
    const int p = ((t0 >> 4) ^ t2) & 0xFF;
    const int q = ((p >> 1) ^ t0) & 0xFF;
    const int r = ((q >> 1) ^ t3) & 0xFF;
    const int e = (((t0 & 1) << 1) ^ (t2 & 3)) & 0xFF;
    const int f = ((e << 2) ^ (t1 & 15)) & 0xFF;
    const int a = (f << 1) & 0xFF;
    const int c = ((((t2 >> 2) ^ t3) >> 1) ^ t1) >> 4;
    if (rotasi)
        *rotasi = a ^ (r & 31) ^ c;
    return t;
}

int AlgoritmaZoror::bangkitkanSubkunci(QByteArray kunci, QList<QByteArray>* subkunciKeluar)
{
    // Everything is cleared first, so a short key leaves the cipher unkeyed with empty lists.
    if (subkunciKeluar)
        subkunciKeluar->clear();
    subkunci.clear();
    kunciPutaran.clear();
    sudahBerkunci = false;
    kodeKesalahan = CipherStatus::Success;
    if (kunci.size() < kunciByte())
        return kodeKesalahan = CipherStatus::ShortKey;

    // The key holds nk words of four bytes: 4, 6 or 8 for 128-, 192- and 256-bit keys. Only the
    // first kunciByte() bytes are read.
    const int nk = panjangKunci / 32;
    std::vector<Kolom> w(static_cast<size_t>(nk));
    for (int i = 0; i < nk; ++i)
        for (int b = 0; b < 4; ++b)
            w[size_t(i)][size_t(b)] = quint8(kunci.at(4 * i + b));

    // A constant column chained through the T table seeds the first mixing step; each later step
    // takes the substituted current key word as its constant.
    Kolom c { 0xFF, 0, 0, 0 };
    for (size_t b = 1; b < 4; ++b)
        c[b] = kTabelZororT[c[b - 1]];
    // One pass over the key words, each feeding F into the next word and rotating the one after
    // it, with indices that wrap around.
    for (int i = 0; i < nk; ++i) {
        int v = 0;
        const Kolom t = fungsiF(w[size_t(i)], c, &v);
        xorKolom(w[size_t((i + 1) % nk)], t);
        w[size_t((i + 2) % nk)] = putar(w[size_t((i + 2) % nk)], v);
        c = substitusi(w[size_t(i)]);
    }

    // Appends G(w[a], w[b]) xor T(w[s]) as a new column; g is a local value, and every read of w
    // finishes before push_back.
    auto tambah = [&w](size_t a, size_t b, size_t s) {
        Kolom g = fungsiG(w[a], w[b]);
        xorKolom(g, substitusi(w[s]));
        w.push_back(g);
    };
    const size_t n = size_t(nk);
    tambah(0, n - 2, n - 2);
    tambah(0, n, n - 1);
    // Two seed columns plus jumlahSubkunci − 2 loop steps append exactly jumlahSubkunci columns.
    // For 128/128 with 8 rounds, nk is 4 and there are 34 subkeys: the loop runs k = 0..31, and at
    // step k it reads w[k + 5], the column appended just before.
    for (size_t k = 0; k + 3 <= size_t(jumlahSubkunci); ++k)
        tambah(k, k + n + 1, k + 1);

    // Only the appended columns become subkeys; the nk key words themselves are not used. Bytes
    // enter the list in column order, the order subkunciBerubah reads back.
    for (size_t i = n; i < w.size(); ++i) {
        kunciPutaran.push_back(w[i]);
        subkunci.append(QByteArray(reinterpret_cast<const char*>(w[i].data()), 4));
    }
    if (subkunciKeluar)
        *subkunciKeluar = subkunci;
    sudahBerkunci = true;
    return kodeKesalahan;
}

void AlgoritmaZoror::subkunciBerubah()
{
    // Rebuilds from the installed list in the byte order bangkitkanSubkunci wrote; a refused list
    // is empty, which leaves kunciPutaran empty and the cipher unkeyed.
    kunciPutaran.clear();
    for (const QByteArray& word : qAsConst(subkunci))
        kunciPutaran.push_back(
            Kolom { quint8(word.at(0)), quint8(word.at(1)), quint8(word.at(2)), quint8(word.at(3)) });
}

int AlgoritmaZoror::enkripsiBlok(QByteArray masukan, QByteArray* keluaran)
{
    return prosesSatuBlok(masukan, keluaran, false);
}

int AlgoritmaZoror::dekripsiBlok(QByteArray masukan, QByteArray* keluaran)
{
    return prosesSatuBlok(masukan, keluaran, true);
}

int AlgoritmaZoror::prosesSatuBlok(const QByteArray& masukan, QByteArray* keluaran, bool dekripsi)
{
    // The output is cleared first, so a failing call leaves it empty; only the first blokByte()
    // bytes of a longer input are used.
    if (keluaran)
        keluaran->clear();
    if (!sudahBerkunci)
        return kodeKesalahan = CipherStatus::NoKey;
    if (masukan.size() < blokByte())
        return kodeKesalahan = CipherStatus::ShortBlock;
    QByteArray hasil(blokByte(), '\0');
    jalankanPutaran(
        reinterpret_cast<const uchar*>(masukan.constData()), reinterpret_cast<uchar*>(hasil.data()), dekripsi);
    if (keluaran)
        *keluaran = hasil;
    return kodeKesalahan = CipherStatus::Success;
}

int AlgoritmaZoror::prosesBlokMentah(const uchar* masukan, uchar* keluaran, bool dekripsi)
{
    if (!sudahBerkunci)
        return kodeKesalahan = CipherStatus::NoKey;
    jalankanPutaran(masukan, keluaran, dekripsi);
    return kodeKesalahan = CipherStatus::Success;
}

// Decryption walks the schedule backwards and the columns from the other end; each F step
// reads a column it does not change, so the same step taken in reverse order undoes it.
void AlgoritmaZoror::jalankanPutaran(const uchar* masukan, uchar* keluaran, bool dekripsi) const
{
    const int nb = jumlahKolom;
    const int n = int(kunciPutaran.size());
    // Decryption reads the schedule mirrored. For 128-bit blocks and 34 subkeys, decryption step i
    // = 0, j = 0 uses index 32, the key of encryption round 7, column 3 (4·7 + 1 + 3).
    auto kunci = [&](int i) -> const Kolom& { return kunciPutaran[size_t(dekripsi ? n - 1 - i : i)]; };
    const int d = dekripsi ? -1 : 1;
    const int awal = dekripsi ? nb - 1 : 0;
    const int akhir = dekripsi ? 0 : nb - 1;

    // Eight columns cover the widest variant, 256-bit blocks; nb is 4, 6 or 8 in the shown
    // variants.
    Kolom keadaan[kKolomMaks];
    for (int c = 0; c < nb; ++c)
        std::copy(masukan + 4 * c, masukan + 4 * c + 4, keadaan[c].begin());

    // The first column walked gets kunci(0) and the last gets kunci(n − 1). In decryption, that
    // puts the final subkey on the last column and the first subkey on column 0, matching where
    // encryption applied them.
    xorKolom(keadaan[awal], kunci(0));
    for (int i = 0; i < jumlahPutaran; ++i) {
        for (int j = 0; j < nb; ++j) {
            const int c = awal + d * j;
            int v = 0;
            const Kolom t = fungsiF(keadaan[c], kunci(nb * i + 1 + j), &v);
            xorKolom(keadaan[(c + 1) % nb], t);
            // Adding 32 keeps the count non-negative: encryption rotates left by v, and decryption
            // by 32 − v, which is a right rotation by v; v = 5 gives 5 and 27.
            keadaan[(c + 2) % nb] = putar(keadaan[(c + 2) % nb], d * v + 32);
        }
    }
    xorKolom(keadaan[akhir], kunci(n - 1));

    for (int c = 0; c < nb; ++c)
        std::copy(keadaan[c].begin(), keadaan[c].end(), keluaran + 4 * c);
}
