/*
 * Declares the Zoror cipher family. A single class whose aturDengan sets key bits, block bits and
 * rounds derives the column count and the subkey count from them. Six subclasses only choose those
 * three numbers. The class holds the native round keys in kunciPutaran next to the inherited
 * byte-array list.
 */
#pragma once

#include "AlgoritmaSimetrik.h"

#include <array>
#include <vector>

// A family of generalised Feistel ciphers over 32-bit columns with data-dependent rotations.
// The variants differ only in block size, key size and number of rounds.
class AlgoritmaZoror : public AlgoritmaSimetrik {
public:
    using Kolom = std::array<quint8, 4>;

    AlgoritmaZoror();

    void aturParameter() override;
    int bangkitkanSubkunci(QByteArray kunci, QList<QByteArray>* subkunciKeluar) override;
    int enkripsiBlok(QByteArray masukan, QByteArray* keluaran) override;
    int dekripsiBlok(QByteArray masukan, QByteArray* keluaran) override;
    int prosesBlokMentah(const uchar* masukan, uchar* keluaran, bool dekripsi) override;

    // Round function: a column t and a rotation count 0..31.
    static Kolom fungsiF(const Kolom& x, const Kolom& k, int* rotasi);
    static Kolom fungsiG(const Kolom& x, const Kolom& y);

    // jumlahKolom is block bits / 32, and jumlahSubkunci is rounds × columns + 2; 192-bit blocks
    // with 10 rounds give 6 columns and 62 subkeys.
    int jumlahPutaran = 0;
    int jumlahKolom = 0;
    int panjangKolom = 4;
    std::vector<Kolom> kunciPutaran;

protected:
    // bitBlok must give at most eight columns, the state that jalankanPutaran holds, and bitKunci
    // must be a whole number of 32-bit words.
    void aturDengan(int bitKunci, int bitBlok, int putaran);
    void subkunciBerubah() override;

private:
    void jalankanPutaran(const uchar* masukan, uchar* keluaran, bool dekripsi) const;
    // One block through the byte-array calls: checks, rounds, result.
    int prosesSatuBlok(const QByteArray& masukan, QByteArray* keluaran, bool dekripsi);
};

class AlgoritmaZoror_st_128_32 : public AlgoritmaZoror {
public:
    // Called again here because the base constructor's call runs AlgoritmaZoror::aturParameter,
    // which sets 128/128/8 until the subclass constructor runs.
    AlgoritmaZoror_st_128_32() { aturParameter(); }
    void aturParameter() override { aturDengan(128, 128, 8); }
};

class AlgoritmaZoror_st_128_192_32 : public AlgoritmaZoror {
public:
    AlgoritmaZoror_st_128_192_32() { aturParameter(); }
    void aturParameter() override { aturDengan(192, 128, 10); }
};

class AlgoritmaZoror_st_128_256_32 : public AlgoritmaZoror {
public:
    AlgoritmaZoror_st_128_256_32() { aturParameter(); }
    void aturParameter() override { aturDengan(256, 128, 12); }
};

class AlgoritmaZoror_st_192_32 : public AlgoritmaZoror {
public:
    AlgoritmaZoror_st_192_32() { aturParameter(); }
    void aturParameter() override { aturDengan(192, 192, 10); }
};

class AlgoritmaZoror_st_192_256_32 : public AlgoritmaZoror {
public:
    AlgoritmaZoror_st_192_256_32() { aturParameter(); }
    void aturParameter() override { aturDengan(256, 192, 12); }
};

class AlgoritmaZoror_st_256_32 : public AlgoritmaZoror {
public:
    AlgoritmaZoror_st_256_32() { aturParameter(); }
    void aturParameter() override { aturDengan(256, 256, 12); }
};
