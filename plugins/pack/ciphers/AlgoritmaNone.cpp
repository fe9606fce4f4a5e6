/*
 * Passes every block through unchanged and ignores keys and subkey lists. bangkitkanSubkunci only
 * marks the cipher keyed, and the four byte-array block calls return the whole input as output
 * without any key or length check.
 */
#include "AlgoritmaNone.h"

#include "CipherStatus.h"

#include <cstring>

AlgoritmaNone::AlgoritmaNone()
{
    aturParameter();
}

void AlgoritmaNone::aturParameter()
{
    jumlahSubkunci = 0;
    panjangKunci = 128;
    panjangBlok = 128;
    panjangWord = 32;
    sudahBerkunci = false;
}

int AlgoritmaNone::bangkitkanSubkunci(QByteArray, QList<QByteArray>* subkunciKeluar)
{
    sudahBerkunci = true;
    if (subkunciKeluar)
        subkunciKeluar->clear();
    return kodeKesalahan = CipherStatus::Success;
}

int AlgoritmaNone::enkripsiBlok(QByteArray masukan, QByteArray* keluaran)
{
    if (keluaran)
        *keluaran = masukan;
    return kodeKesalahan = CipherStatus::Success;
}

int AlgoritmaNone::enkripsiBlokDengan(QList<QByteArray>, QByteArray masukan, QByteArray* keluaran)
{
    return enkripsiBlok(masukan, keluaran);
}

int AlgoritmaNone::dekripsiBlok(QByteArray masukan, QByteArray* keluaran)
{
    return enkripsiBlok(masukan, keluaran);
}

int AlgoritmaNone::dekripsiBlokDengan(QList<QByteArray>, QByteArray masukan, QByteArray* keluaran)
{
    return enkripsiBlok(masukan, keluaran);
}

int AlgoritmaNone::prosesBlokMentah(const uchar* masukan, uchar* keluaran, bool)
{
    // memmove copies blokByte() bytes, 16 here, and copes with partly overlapping memory;
    // identical pointers need no copy.
    if (masukan != keluaran)
        std::memmove(keluaran, masukan, static_cast<size_t>(blokByte()));
    return kodeKesalahan = CipherStatus::Success;
}
