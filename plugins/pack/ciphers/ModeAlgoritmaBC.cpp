/*
 * Implements the shared machinery of the block-cipher modes. The constructor builds a cipher from
 * its identifier and owns it, the base virtuals refuse every operation with NotSupported, and the
 * protected helpers do the real work for subclasses. prosesBlok() walks the input in groups of up
 * to kBlokPerKelompok blocks through langkahKelompok() and langkah(), which subclasses override.
 * It works on a copy of the chaining register umpanBalik and stores that copy back only when the
 * whole input succeeds. siapkanUmum() sets the key before the IV, and the akhir*Umum() helpers pad
 * or unpad the last piece and then reset the chain to ivAwal.
 */
#include "ModeAlgoritmaBC.h"

#include "AlgoritmaSimetrik.h"
#include "CipherStatus.h"
#include "PabrikAlgoritma.h"
#include "Padding.h"

// buatAlgoritma() returns null for an unknown identifier, so algoritma may be null here;
// blokByte() then gives 0, and buatMode() discards such an object.
ModeAlgoritmaBC::ModeAlgoritmaBC(int idAlgoritma, int skemaPadding, QObject* parent)
    : QObject(parent)
    , algoritma(buatAlgoritma(idAlgoritma))
    , padding(skemaPadding)
{
}

ModeAlgoritmaBC::~ModeAlgoritmaBC()
{
    // The mode owns the cipher made in the constructor.
    delete algoritma;
}

int ModeAlgoritmaBC::blokByte() const
{
    return algoritma ? algoritma->blokByte() : 0;
}

int ModeAlgoritmaBC::pasangKunci(QByteArray)
{
    return kodeKesalahan = CipherStatus::NotSupported;
}

int ModeAlgoritmaBC::pasangIV(QByteArray)
{
    return kodeKesalahan = CipherStatus::NotSupported;
}

int ModeAlgoritmaBC::siapkan(QByteArray, QByteArray*)
{
    return kodeKesalahan = CipherStatus::NotSupported;
}

int ModeAlgoritmaBC::tambahTutup(QByteArray, QByteArray* keluaran)
{
    // Clearing the output first means a caller never keeps stale bytes from an earlier call after
    // the refusal.
    if (keluaran)
        keluaran->clear();
    return kodeKesalahan = CipherStatus::NotSupported;
}

int ModeAlgoritmaBC::akhirTutup(QByteArray masukan, QByteArray* keluaran)
{
    // The qualified call reaches the base refusal even when a subclass overrides tambahTutup.
    return ModeAlgoritmaBC::tambahTutup(masukan, keluaran);
}

int ModeAlgoritmaBC::tambahBuka(QByteArray masukan, QByteArray* keluaran)
{
    return ModeAlgoritmaBC::tambahTutup(masukan, keluaran);
}

int ModeAlgoritmaBC::akhirBuka(QByteArray masukan, QByteArray* keluaran)
{
    return ModeAlgoritmaBC::tambahTutup(masukan, keluaran);
}

void ModeAlgoritmaBC::batalkan()
{
    // Only sets the flag, which prosesBlok() reads after each group of blocks. prosesBlok() resets
    // the flag when it starts, so a cancel made before a call begins is lost.
    batal.store(1);
}

int ModeAlgoritmaBC::langkah(const uchar*, uchar*, uchar*, bool)
{
    return CipherStatus::NotSupported;
}

int ModeAlgoritmaBC::langkahKelompok(const uchar* masukan, uchar* keluaran, int jumlah, uchar* reg, bool tutup)
{
    // Block i starts at byte i*b. Every block uses the same register, and the loop stops at the
    // first code that is not success.
    const int b = blokByte();
    for (int i = 0; i < jumlah; ++i) {
        const int kode = langkah(masukan + i * b, keluaran + i * b, reg, tutup);
        if (kode != CipherStatus::Success)
            return kode;
    }
    return CipherStatus::Success;
}

int ModeAlgoritmaBC::prosesBlok(const QByteArray& masukan, QByteArray* keluaran, bool tutup)
{
    QByteArray hasil;
    if (keluaran)
        keluaran->clear();
    const int b = blokByte();
    // A mode without a cipher (b = 0) fails here. Empty input passes and gives an empty output
    // with Success.
    if (b <= 0 || masukan.size() % b != 0)
        return kodeKesalahan = CipherStatus::NotBlockMultiple;
    // A chained mode without an accepted IV has no register to continue from.
    if (berantai() && umpanBalik.size() != b)
        return kodeKesalahan = CipherStatus::ShortIv;

    emit progressSymCrypt(0, 100);
    batal.store(0);
    QByteArray reg = umpanBalik;
    // The chain advances on a private copy, so a failure or cancel midway leaves umpanBalik as the
    // previous call left it.
    reg.detach();
    hasil.resize(masukan.size());
    const auto* dari = reinterpret_cast<const uchar*>(masukan.constData());
    auto* ke = reinterpret_cast<uchar*>(hasil.data());
    auto* r = reinterpret_cast<uchar*>(reg.data());
    const int panjang = masukan.size();
    int dilaporkan = 0;
    for (int posisi = 0; posisi < panjang;) {
        // Groups hold up to kBlokPerKelompok blocks; with b = 16, 160 bytes give a group of 8
        // blocks and then one of 2.
        const int jumlah = qMin(kBlokPerKelompok, (panjang - posisi) / b);
        const int kode = langkahKelompok(dari + posisi, ke + posisi, jumlah, r, tutup);
        if (kode != CipherStatus::Success)
            return kodeKesalahan = kode;
        posisi += jumlah * b;
        const int selesai = posisi;
        // With b = 16 a full group is 128 bytes, so reports come every 512 groups and once more at
        // the end.
        if (selesai == panjang || selesai - dilaporkan >= kLangkahProgres) {
            dilaporkan = selesai;
            emit progressSymCrypt(selesai, panjang);
        }
        if (batal.load() != 0)
            return kodeKesalahan = CipherStatus::Cancelled;
    }
    // The advanced register is committed only after every block succeeded, so the next call
    // continues the chain from here.
    umpanBalik = reg;
    if (keluaran)
        *keluaran = hasil;
    return kodeKesalahan = CipherStatus::Success;
}

int ModeAlgoritmaBC::siapkanUmum(const QByteArray& kunci, QByteArray* iv)
{
    kodeKesalahan = CipherStatus::ShortIv;
    // The key goes first because pasangIV() may encrypt the IV with it. With a null iv, a chained
    // mode has no register and prosesBlok() later refuses with ShortIv.
    int kode = pasangKunci(kunci);
    if (kode == CipherStatus::Success && iv && berantai())
        kode = pasangIV(*iv);
    return kodeKesalahan = kode;
}

int ModeAlgoritmaBC::akhirTutupUmum(const QByteArray& masukan, QByteArray* keluaran)
{
    if (keluaran)
        keluaran->clear();
    QByteArray data = masukan;
    // Padding is added to a copy. With PKCS #7 and b = 16, 20 bytes become 32, the last twelve of
    // them 12.
    int kode = tambahPadding(data, blokByte(), padding);
    if (kode != CipherStatus::Success)
        return kodeKesalahan = kode;
    kode = tambahTutup(data, keluaran);
    if (kode == CipherStatus::Success && berantai())
        kode = pasangIV(ivAwal);
    return kodeKesalahan = kode;
}

int ModeAlgoritmaBC::akhirBukaUmum(const QByteArray& masukan, QByteArray* keluaran)
{
    QByteArray data;
    int kode = tambahBuka(masukan, &data);
    if (kode == CipherStatus::Success)
        kode = buangPadding(data, blokByte(), padding);
    // After a padding failure the chain is not reset and keeps the value reached by the last
    // decrypted block.
    if (kode == CipherStatus::Success && berantai())
        kode = pasangIV(ivAwal);
    // Plaintext whose padding did not check out is never handed on.
    if (keluaran)
        *keluaran = kode == CipherStatus::Success ? data : QByteArray();
    return kodeKesalahan = kode;
}
