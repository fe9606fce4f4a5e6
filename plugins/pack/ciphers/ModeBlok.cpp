/*
 * Implements ECB and the four chained modes on top of ModeAlgoritmaBC. The public operations only
 * route to the shared helpers prosesBlok(), siapkanUmum() and the akhir*Umum() pair, while each
 * mode's langkah() defines one block step against the working register. ModeRantai::pasangIV()
 * keeps the first block of the IV in ivAwal and starts umpanBalik from it, encrypted first for CFB
 * and OFB. ECB and CBC decryption override langkahKelompok() so that a whole group reaches the
 * cipher in one prosesBanyakBlok() call. The CBC and PCBC steps use stack buffers of kBlokMaks
 * bytes.
 */
#include "ModeBlok.h"

#include "AlgoritmaSimetrik.h"
#include "CipherStatus.h"

#include <cstring>

namespace {

// The largest block of any cipher of the plugin (256 bits).
constexpr int kBlokMaks = 32;

// hasil may be the same buffer as a or b, because each byte is read before it is written at the
// same index.
inline void xorBlok(const uchar* a, const uchar* b, uchar* hasil, int n)
{
    for (int i = 0; i < n; ++i)
        hasil[i] = a[i] ^ b[i];
}

} // namespace

// ---- ECB

int ModeECB::pasangKunci(QByteArray kunci)
{
    return kodeKesalahan = algoritma->bangkitkanSubkunci(kunci, nullptr);
}

int ModeECB::pasangIV(QByteArray)
{
    // siapkanUmum() never calls this for ECB, because berantai() is false.
    return kodeKesalahan = CipherStatus::NotSupported;
}

int ModeECB::siapkan(QByteArray kunci, QByteArray* iv)
{
    return siapkanUmum(kunci, iv);
}

int ModeECB::tambahTutup(QByteArray masukan, QByteArray* keluaran)
{
    return prosesBlok(masukan, keluaran, true);
}

int ModeECB::akhirTutup(QByteArray masukan, QByteArray* keluaran)
{
    return akhirTutupUmum(masukan, keluaran);
}

int ModeECB::tambahBuka(QByteArray masukan, QByteArray* keluaran)
{
    return prosesBlok(masukan, keluaran, false);
}

int ModeECB::akhirBuka(QByteArray masukan, QByteArray* keluaran)
{
    return akhirBukaUmum(masukan, keluaran);
}

int ModeECB::langkah(const uchar* masukan, uchar* keluaran, uchar*, bool tutup)
{
    // ECB ignores the register. The cipher's third argument selects decryption, hence !tutup.
    return algoritma->prosesBlokMentah(masukan, keluaran, !tutup);
}

int ModeECB::langkahKelompok(const uchar* masukan, uchar* keluaran, int jumlah, uchar*, bool tutup)
{
    // Blocks are independent, so the whole group goes to the cipher at once in both directions.
    return algoritma->prosesBanyakBlok(masukan, keluaran, jumlah, !tutup);
}

// ---- chained modes

int ModeRantai::pasangKunci(QByteArray kunci)
{
    return kodeKesalahan = algoritma->bangkitkanSubkunci(kunci, nullptr);
}

int ModeRantai::pasangIV(QByteArray iv)
{
    const int b = blokByte();
    // A longer IV is cut to one block. A block length above kBlokMaks is refused because the CBC
    // and PCBC steps hold blocks in kBlokMaks-byte stack buffers.
    if (iv.size() < b || b > kBlokMaks)
        return kodeKesalahan = CipherStatus::ShortIv;
    ivAwal = iv.left(b);
    umpanBalik = ivAwal;
    // The detached copy is encrypted in place below, while ivAwal stays the plain IV.
    umpanBalik.detach();
    if (ivDienkripsi()) {
        auto* r = reinterpret_cast<uchar*>(umpanBalik.data());
        const int kode = algoritma->prosesBlokMentah(r, r, false);
        if (kode != CipherStatus::Success) {
            // With both cleared, prosesBlok() refuses with ShortIv instead of running from a
            // half-set chain.
            ivAwal.clear();
            umpanBalik.clear();
            return kodeKesalahan = kode;
        }
    }
    return kodeKesalahan = CipherStatus::Success;
}

int ModeRantai::siapkan(QByteArray kunci, QByteArray* iv)
{
    return siapkanUmum(kunci, iv);
}

int ModeRantai::tambahTutup(QByteArray masukan, QByteArray* keluaran)
{
    return prosesBlok(masukan, keluaran, true);
}

int ModeRantai::akhirTutup(QByteArray masukan, QByteArray* keluaran)
{
    return akhirTutupUmum(masukan, keluaran);
}

int ModeRantai::tambahBuka(QByteArray masukan, QByteArray* keluaran)
{
    return prosesBlok(masukan, keluaran, false);
}

int ModeRantai::akhirBuka(QByteArray masukan, QByteArray* keluaran)
{
    return akhirBukaUmum(masukan, keluaran);
}

// C = E(P xor R), R = C;  P = D(C) xor R, R = C
int ModeCBC::langkah(const uchar* masukan, uchar* keluaran, uchar* reg, bool tutup)
{
    const int b = blokByte();
    uchar sementara[kBlokMaks];
    if (tutup) {
        xorBlok(masukan, reg, sementara, b);
        const int kode = algoritma->prosesBlokMentah(sementara, keluaran, false);
        // The next block chains on the ciphertext just written.
        std::memcpy(reg, keluaran, size_t(b));
        return kode;
    }
    const int kode = algoritma->prosesBlokMentah(masukan, sementara, true);
    xorBlok(sementara, reg, keluaran, b);
    // masukan still holds the incoming ciphertext, because the buffers never overlap.
    std::memcpy(reg, masukan, size_t(b));
    return kode;
}

// Decryption needs no previous result: decrypt all blocks together, then chain.
int ModeCBC::langkahKelompok(const uchar* masukan, uchar* keluaran, int jumlah, uchar* reg, bool tutup)
{
    // Encryption stays serial, since each block needs the previous ciphertext.
    if (tutup)
        return ModeRantai::langkahKelompok(masukan, keluaran, jumlah, reg, tutup);
    const int b = blokByte();
    const int kode = algoritma->prosesBanyakBlok(masukan, keluaran, jumlah, true);
    if (kode != CipherStatus::Success)
        return kode;
    // Block 0 is chained with the register and block i with ciphertext i-1 from masukan. For
    // jumlah = 3 the result is D(C0)^R, D(C1)^C0, D(C2)^C1.
    xorBlok(keluaran, reg, keluaran, b);
    for (int i = 1; i < jumlah; ++i)
        xorBlok(keluaran + i * b, masukan + (i - 1) * b, keluaran + i * b, b);
    // jumlah is at least 1, since prosesBlok() calls only while whole blocks remain. The group's
    // last ciphertext becomes the register.
    std::memcpy(reg, masukan + (jumlah - 1) * b, size_t(b));
    return CipherStatus::Success;
}

// C = E(P xor R), R = P xor C;  P = D(C) xor R, R = P xor C
int ModePCBC::langkah(const uchar* masukan, uchar* keluaran, uchar* reg, bool tutup)
{
    const int b = blokByte();
    uchar sementara[kBlokMaks];
    int kode;
    if (tutup) {
        xorBlok(masukan, reg, sementara, b);
        kode = algoritma->prosesBlokMentah(sementara, keluaran, false);
    } else {
        kode = algoritma->prosesBlokMentah(masukan, sementara, true);
        xorBlok(sementara, reg, keluaran, b);
    }
    // In both directions masukan and keluaran hold one plaintext and one ciphertext, so the same
    // call gives R = P xor C.
    xorBlok(masukan, keluaran, reg, b);
    return kode;
}

// C = P xor R, R = E(C);  P = C xor R, R = E(C)
int ModeCFB::langkah(const uchar* masukan, uchar* keluaran, uchar* reg, bool tutup)
{
    xorBlok(masukan, reg, keluaran, blokByte());
    // The register is refilled from the ciphertext, which is keluaran when encrypting and masukan
    // when decrypting. The cipher runs forward in both cases.
    return algoritma->prosesBlokMentah(tutup ? keluaran : masukan, reg, false);
}

// C = P xor R, R = E(R), the same both ways
int ModeOFB::langkah(const uchar* masukan, uchar* keluaran, uchar* reg, bool)
{
    xorBlok(masukan, reg, keluaran, blokByte());
    // The keystream depends only on the register, so tutup plays no part.
    return algoritma->prosesBlokMentah(reg, reg, false);
}
