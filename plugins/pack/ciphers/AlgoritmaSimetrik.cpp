/*
 * Supplies default behaviour for the block ciphers. pasangSubkunci installs explicit subkey lists,
 * decryption runs encryption under the reversed list, and the raw-memory calls wrap the byte-array
 * calls one block at a time. A cipher that overrides only enkripsiBlok and subkunciBerubah
 * therefore inherits decryption, explicit lists and raw calls from here.
 */
#include "AlgoritmaSimetrik.h"

#include "CipherStatus.h"

#include <algorithm>
#include <cstring>

int AlgoritmaSimetrik::bangkitkanSubkunci(QByteArray, QList<QByteArray>*)
{
    return kodeKesalahan = CipherStatus::NotSupported;
}

int AlgoritmaSimetrik::enkripsiBlok(QByteArray, QByteArray*)
{
    return kodeKesalahan = CipherStatus::NotSupported;
}

int AlgoritmaSimetrik::enkripsiBlokDengan(QList<QByteArray> daftar, QByteArray masukan, QByteArray* keluaran)
{
    if (pasangSubkunci(daftar) == CipherStatus::Success)
        enkripsiBlok(masukan, keluaran);
    return kodeKesalahan;
}

int AlgoritmaSimetrik::dekripsiBlok(QByteArray masukan, QByteArray* keluaran)
{
    // terbalik is a local copy, so after encrypting it is reversed back and reinstalled, restoring
    // the schedule that was in place before the call; the returned code is the encryption's, not
    // that of either install.
    QList<QByteArray> terbalik = subkunci;
    std::reverse(terbalik.begin(), terbalik.end());
    pasangSubkunci(terbalik);
    const int kode = enkripsiBlok(masukan, keluaran);
    std::reverse(terbalik.begin(), terbalik.end());
    pasangSubkunci(terbalik);
    return kodeKesalahan = kode;
}

int AlgoritmaSimetrik::dekripsiBlokDengan(QList<QByteArray> daftar, QByteArray masukan, QByteArray* keluaran)
{
    if (pasangSubkunci(daftar) == CipherStatus::Success)
        dekripsiBlok(masukan, keluaran);
    return kodeKesalahan;
}

int AlgoritmaSimetrik::prosesBlokMentah(const uchar* masukan, uchar* keluaran, bool dekripsi)
{
    const int b = blokByte();
    // The block is copied into its own array before the call, which is why masukan and keluaran
    // may be the same memory.
    const QByteArray blok(reinterpret_cast<const char*>(masukan), b);
    QByteArray hasil;
    const int kode = dekripsi ? dekripsiBlok(blok, &hasil) : enkripsiBlok(blok, &hasil);
    if (kode != CipherStatus::Success)
        return kode;
    if (hasil.size() < b)
        return kodeKesalahan = CipherStatus::ShortBlock;
    std::memcpy(keluaran, hasil.constData(), static_cast<size_t>(b));
    return CipherStatus::Success;
}

int AlgoritmaSimetrik::prosesBanyakBlok(const uchar* masukan, uchar* keluaran, int jumlah, bool dekripsi)
{
    const int b = blokByte();
    // Stops at the first failing block and returns its code; blocks before it are already written.
    // A jumlah of 0 or less returns Success at once.
    for (int i = 0; i < jumlah; ++i) {
        const int kode = prosesBlokMentah(masukan + i * b, keluaran + i * b, dekripsi);
        if (kode != CipherStatus::Success)
            return kode;
    }
    return CipherStatus::Success;
}

int AlgoritmaSimetrik::pasangSubkunci(QList<QByteArray> daftar)
{
    // An installed explicit schedule keys the cipher just as a computed one does; a refused
    // list leaves it without any schedule.
    kodeKesalahan = CipherStatus::WrongSubkeys;
    subkunci.clear();
    sudahBerkunci = false;
    // Every path calls subkunciBerubah after subkunci changes, so a native schedule follows at
    // once. The package cipher needs 20 words of 4 bytes; a 128-bit Zoror with 8 rounds needs 34.
    if (daftar.size() != jumlahSubkunci) {
        subkunciBerubah();
        return kodeKesalahan;
    }
    const int lebar = wordByte();
    for (const QByteArray& word : daftar) {
        if (word.size() != lebar) {
            subkunci.clear();
            subkunciBerubah();
            return kodeKesalahan;
        }
        subkunci.append(word);
    }
    kodeKesalahan = CipherStatus::Success;
    sudahBerkunci = true;
    subkunciBerubah();
    return kodeKesalahan;
}
