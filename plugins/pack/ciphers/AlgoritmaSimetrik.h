#pragma once

#include <QByteArray>
#include <QList>

// Common interface of the plugin's block ciphers. Every operation returns a status code
// (CipherStatus.h) and keeps it in kodeKesalahan; nothing is thrown.
//
// Besides the byte-array operations, a cipher offers prosesBlokMentah(): one block from raw
// memory to raw memory. The mode layer drives ciphers through it so that a block costs no
// allocation; ciphers that care about speed override it, the default goes through the
// byte-array operations.
class AlgoritmaSimetrik {
public:
    AlgoritmaSimetrik() = default;
    virtual ~AlgoritmaSimetrik() = default;
    AlgoritmaSimetrik(const AlgoritmaSimetrik&) = delete;
    AlgoritmaSimetrik& operator=(const AlgoritmaSimetrik&) = delete;

    virtual void aturParameter() { }
    virtual int bangkitkanSubkunci(QByteArray kunci, QList<QByteArray>* subkunciKeluar);
    virtual int enkripsiBlok(QByteArray masukan, QByteArray* keluaran);
    virtual int enkripsiBlokDengan(QList<QByteArray> subkunci, QByteArray masukan, QByteArray* keluaran);
    // Decryption by the reversed schedule: encryption under the subkeys in reverse order.
    virtual int dekripsiBlok(QByteArray masukan, QByteArray* keluaran);
    virtual int dekripsiBlokDengan(QList<QByteArray> subkunci, QByteArray masukan, QByteArray* keluaran);

    // One block of blokByte() bytes; masukan and keluaran may be the same memory.
    virtual int prosesBlokMentah(const uchar* masukan, uchar* keluaran, bool dekripsi);
    // `jumlah` independent blocks one after the other (ECB, or the cipher step of CBC
    // decryption); a cipher may work on several at once. The memory must not overlap.
    virtual int prosesBanyakBlok(const uchar* masukan, uchar* keluaran, int jumlah, bool dekripsi);

    int pasangSubkunci(QList<QByteArray> subkunci);

    // Lengths in bytes; at least 1.
    int blokByte() const { return panjangBlok <= 8 ? 1 : panjangBlok / 8; }
    int kunciByte() const { return panjangKunci <= 8 ? 1 : panjangKunci / 8; }
    int wordByte() const { return panjangWord <= 8 ? 1 : panjangWord / 8; }

    QList<QByteArray> subkunci;
    int kodeKesalahan = 0;
    int jumlahSubkunci = 0;
    int panjangKunci = 0;
    int panjangBlok = 0;
    int panjangWord = 0;
    bool sudahBerkunci = false;

protected:
    // Called whenever pasangSubkunci() has replaced the installed list, so that a cipher
    // keeping its schedule in native form can follow.
    virtual void subkunciBerubah() { }
};
