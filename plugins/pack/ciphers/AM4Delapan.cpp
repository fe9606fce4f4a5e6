#include "AM4Delapan.h"

#include "TabelAM4.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUELTO_AM4_VEKTOR 1
#include <immintrin.h>
#endif

#ifdef QUELTO_AM4_VEKTOR

// Every function here is built for AVX2 alone; the rest of the program keeps the machine's
// baseline, and the caller only comes here once the processor has said it has AVX2.
#define AVX2 __attribute__((target("avx2")))
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

// Both substitutions of a 16-bit half in one table: s16(h) = S1[h >> 8] << 8 | S2[h & 0xFF].
// Its 128 KB stay in the processor's second-level cache. The look-ups are eight plain loads:
// with the vector gather instruction, more than half of the time went to it on our machines.
struct TabelGabung {
    quint16 s16[65536];
};

const TabelGabung& tabelGabung()
{
    static const TabelGabung* tabel = [] {
        auto* t = new TabelGabung;
        for (int h = 0; h < 65536; ++h)
            t->s16[h] = quint16((kTabelAM4S1[h >> 8] << 8) | kTabelAM4S2[h & 0xFF]);
        return t;
    }();
    return *tabel;
}

AVX2_INLINE __m256i satu()
{
    return _mm256_set1_epi32(1);
}

AVX2_INLINE __m256i topeng16()
{
    return _mm256_set1_epi32(0xFFFF);
}

// a·b modulo 2^16 + 1 in each lane, both below 2^16 and 0 standing for 2^16. The product fits
// the lane, and its two 16-bit halves come from the 16-bit multiplications (the upper half of
// each lane is zero, so its products are too).
AVX2_INLINE __m256i kali16(__m256i a, __m256i b)
{
    const __m256i lo = _mm256_mullo_epi16(a, b);
    const __m256i hi = _mm256_mulhi_epu16(a, b);
    // lo − hi, plus one where that borrowed (both are below 2^16, so a signed compare serves).
    __m256i r = _mm256_sub_epi32(_mm256_sub_epi32(lo, hi), _mm256_cmpgt_epi32(hi, lo));
    r = _mm256_and_si256(r, topeng16());
    const __m256i nol = _mm256_setzero_si256();
    r = _mm256_blendv_epi8(r, _mm256_and_si256(_mm256_sub_epi32(satu(), a), topeng16()), _mm256_cmpeq_epi32(b, nol));
    return _mm256_blendv_epi8(r, _mm256_and_si256(_mm256_sub_epi32(satu(), b), topeng16()), _mm256_cmpeq_epi32(a, nol));
}

// a·b modulo 2^32 + 1 in each lane, 0 standing for 2^32: the 64-bit products of the even and
// of the odd lanes, their low and high words gathered back into lanes, then lo − hi as above.
AVX2_INLINE __m256i kali32(__m256i a, __m256i b)
{
    const __m256i genap = _mm256_mul_epu32(a, b);
    const __m256i ganjil = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    const __m256i lo = _mm256_blend_epi32(genap, _mm256_slli_epi64(ganjil, 32), 0xAA);
    const __m256i hi = _mm256_blend_epi32(_mm256_srli_epi64(genap, 32), ganjil, 0xAA);
    // Unsigned lo >= hi exactly where the larger of the two is lo.
    const __m256i tanpaPinjam = _mm256_cmpeq_epi32(_mm256_max_epu32(lo, hi), lo);
    __m256i r = _mm256_add_epi32(_mm256_sub_epi32(lo, hi), _mm256_andnot_si256(tanpaPinjam, satu()));
    const __m256i nol = _mm256_setzero_si256();
    r = _mm256_blendv_epi8(r, _mm256_sub_epi32(satu(), a), _mm256_cmpeq_epi32(b, nol));
    return _mm256_blendv_epi8(r, _mm256_sub_epi32(satu(), b), _mm256_cmpeq_epi32(a, nol));
}

// Rotations by the low five bits of n; a shift by 32 gives 0, so n = 0 leaves x as it is.
AVX2_INLINE __m256i rotl(__m256i x, __m256i n)
{
    n = _mm256_and_si256(n, _mm256_set1_epi32(31));
    return _mm256_or_si256(_mm256_sllv_epi32(x, n), _mm256_srlv_epi32(x, _mm256_sub_epi32(_mm256_set1_epi32(32), n)));
}

AVX2_INLINE __m256i rotr(__m256i x, __m256i n)
{
    n = _mm256_and_si256(n, _mm256_set1_epi32(31));
    return _mm256_or_si256(_mm256_srlv_epi32(x, n), _mm256_sllv_epi32(x, _mm256_sub_epi32(_mm256_set1_epi32(32), n)));
}

AVX2_INLINE __m256i rotl16_7(__m256i h)
{
    return _mm256_and_si256(_mm256_or_si256(_mm256_slli_epi32(h, 7), _mm256_srli_epi32(h, 9)), topeng16());
}

AVX2_INLINE __m256i s16(__m256i h, const TabelGabung& t)
{
    alignas(32) quint32 i[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(i), h);
    const quint16* s = t.s16;
    return _mm256_setr_epi32(s[i[0]], s[i[1]], s[i[2]], s[i[3]], s[i[4]], s[i[5]], s[i[6]], s[i[7]]);
}

AVX2_INLINE __m256i fungsiF(__m256i m, quint32 k, const TabelGabung& t)
{
    const __m256i a = kali16(_mm256_srli_epi32(m, 16), _mm256_set1_epi32(int(k >> 16)));
    const __m256i b = kali16(_mm256_and_si256(m, topeng16()), rotl16_7(a));
    const __m256i kt = _mm256_set1_epi32(int(k & 0xFFFF));
    const __m256i c = kali16(s16(b, t), kt);
    const __m256i u = kali16(s16(a, t), rotl16_7(c));
    return _mm256_or_si256(_mm256_slli_epi32(u, 16), c);
}

// The words are big-endian in the bytes: a byte swap inside each lane.
AVX2_INLINE __m256i tukarUrutan(__m256i x)
{
    const __m256i urutan = _mm256_setr_epi8(
        3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    return _mm256_shuffle_epi8(x, urutan);
}

// Word w of each of the eight blocks, one block per lane.
AVX2_INLINE __m256i bacaWord(const uchar* masukan, int w)
{
    quint32 v[8];
    for (int l = 0; l < 8; ++l)
        std::memcpy(&v[l], masukan + 16 * l + 4 * w, 4);
    return tukarUrutan(
        _mm256_setr_epi32(int(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5]), int(v[6]), int(v[7])));
}

// G groups of eight blocks side by side: the groups' chains are independent, so the processor
// overlaps one group's waits on memory and multiplications with the other's work.
template <int G> AVX2 void proses(const std::array<quint32, 20>& k, const uchar* masukan, uchar* keluaran)
{
    const TabelGabung& t = tabelGabung();
    __m256i s0[G], s1[G], s2[G], s3[G];
    for (int g = 0; g < G; ++g) {
        const uchar* p = masukan + 128 * g;
        s0[g] = _mm256_add_epi32(bacaWord(p, 0), _mm256_set1_epi32(int(k[0])));
        s1[g] = bacaWord(p, 1);
        s2[g] = bacaWord(p, 2);
        s3[g] = _mm256_sub_epi32(bacaWord(p, 3), _mm256_set1_epi32(int(k[1])));
    }
    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < G; ++g) {
            const __m256i f = fungsiF(kali32(s3[g], s0[g]), k[size_t(2 + 2 * r)], t);
            s1[g] = _mm256_xor_si256(s1[g], f);
            s2[g] = _mm256_xor_si256(s2[g], f);
            s0[g] = _mm256_xor_si256(s0[g], s2[g]);
            s1[g] = _mm256_add_epi32(s1[g], s0[g]);
            s3[g] = _mm256_add_epi32(s3[g], s2[g]);
            s1[g] = rotl(s1[g], s2[g]);
            s3[g] = rotl(s3[g], s0[g]);
            s0[g] = rotr(s0[g], s3[g]);
            s2[g] = rotr(s2[g], s1[g]);
            s0[g] = _mm256_sub_epi32(s0[g], s1[g]);
            s2[g] = _mm256_sub_epi32(s2[g], s3[g]);
            s3[g] = _mm256_xor_si256(s3[g], s1[g]);
        }
        for (int g = 0; g < G; ++g) {
            const __m256i f = fungsiF(kali32(s0[g], s3[g]), k[size_t(3 + 2 * r)], t);
            s1[g] = _mm256_xor_si256(s1[g], f);
            s2[g] = _mm256_xor_si256(s2[g], f);
            if (r != 7) {
                const __m256i tmp = s3[g];
                s3[g] = s2[g];
                s2[g] = s1[g];
                s1[g] = s0[g];
                s0[g] = tmp;
            }
        }
    }
    for (int g = 0; g < G; ++g) {
        alignas(32) quint32 hasil[4][8];
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(hasil[0]), tukarUrutan(_mm256_sub_epi32(s3[g], _mm256_set1_epi32(int(k[19])))));
        _mm256_store_si256(reinterpret_cast<__m256i*>(hasil[1]), tukarUrutan(s2[g]));
        _mm256_store_si256(reinterpret_cast<__m256i*>(hasil[2]), tukarUrutan(s1[g]));
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(hasil[3]), tukarUrutan(_mm256_add_epi32(s0[g], _mm256_set1_epi32(int(k[18])))));
        for (int l = 0; l < 8; ++l)
            for (int w = 0; w < 4; ++w)
                std::memcpy(keluaran + 128 * g + 16 * l + 4 * w, &hasil[w][l], 4);
    }
}

bool tersedia()
{
    static const bool ada = __builtin_cpu_supports("avx2");
    return ada;
}

} // namespace

int am4delapan::prosesBanyak(const std::array<quint32, 20>& k, const uchar* masukan, uchar* keluaran, int jumlah)
{
    if (!tersedia())
        return 0;
    int i = 0;
    for (; i + 16 <= jumlah; i += 16)
        proses<2>(k, masukan + 16 * i, keluaran + 16 * i);
    for (; i + 8 <= jumlah; i += 8)
        proses<1>(k, masukan + 16 * i, keluaran + 16 * i);
    return i;
}

#else

int am4delapan::prosesBanyak(const std::array<quint32, 20>&, const uchar*, uchar*, int)
{
    return 0;
}

#endif
