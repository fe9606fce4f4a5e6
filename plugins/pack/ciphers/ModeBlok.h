/*
 * Declares the concrete modes. ModeECB and ModeRantai override every public operation of
 * ModeAlgoritmaBC, and the four chained modes add only their block step through langkah(). CBC
 * also groups decryption, and CFB and OFB start from the encrypted IV. All of them use the base
 * constructor, which takes the cipher identifier and the padding scheme.
 */
#pragma once

#include "ModeAlgoritmaBC.h"

// Electronic codebook: every block on its own; no IV and no chain.
class ModeECB : public ModeAlgoritmaBC {
    Q_OBJECT
public:
    using ModeAlgoritmaBC::ModeAlgoritmaBC;

    int pasangKunci(QByteArray kunci) override;
    int pasangIV(QByteArray iv) override;
    int siapkan(QByteArray kunci, QByteArray* iv) override;
    int tambahTutup(QByteArray masukan, QByteArray* keluaran) override;
    int akhirTutup(QByteArray masukan, QByteArray* keluaran) override;
    int tambahBuka(QByteArray masukan, QByteArray* keluaran) override;
    int akhirBuka(QByteArray masukan, QByteArray* keluaran) override;

protected:
    int langkah(const uchar* masukan, uchar* keluaran, uchar* reg, bool tutup) override;
    int langkahKelompok(const uchar* masukan, uchar* keluaran, int jumlah, uchar* reg, bool tutup) override;
    // False makes siapkanUmum(), prosesBlok() and the akhir helpers skip every IV step, so ECB
    // works with an empty umpanBalik.
    bool berantai() const override { return false; }
};

// The modes that carry a one-block register from block to block and from call to call.
class ModeRantai : public ModeAlgoritmaBC {
    Q_OBJECT
public:
    using ModeAlgoritmaBC::ModeAlgoritmaBC;

    int pasangKunci(QByteArray kunci) override;
    int pasangIV(QByteArray iv) override;
    int siapkan(QByteArray kunci, QByteArray* iv) override;
    int tambahTutup(QByteArray masukan, QByteArray* keluaran) override;
    int akhirTutup(QByteArray masukan, QByteArray* keluaran) override;
    int tambahBuka(QByteArray masukan, QByteArray* keluaran) override;
    int akhirBuka(QByteArray masukan, QByteArray* keluaran) override;

protected:
    // True when the register starts as the encrypted IV rather than the IV itself.
    virtual bool ivDienkripsi() const { return false; }
};

class ModeCBC : public ModeRantai {
    Q_OBJECT
public:
    using ModeRantai::ModeRantai;

protected:
    int langkah(const uchar* masukan, uchar* keluaran, uchar* reg, bool tutup) override;
    // Only decryption is grouped; encryption falls back to the serial default.
    int langkahKelompok(const uchar* masukan, uchar* keluaran, int jumlah, uchar* reg, bool tutup) override;
};

class ModePCBC : public ModeRantai {
    Q_OBJECT
public:
    using ModeRantai::ModeRantai;

protected:
    // PCBC folds both plaintext and ciphertext into the register, so it keeps the serial
    // langkahKelompok() in both directions.
    int langkah(const uchar* masukan, uchar* keluaran, uchar* reg, bool tutup) override;
};

class ModeCFB : public ModeRantai {
    Q_OBJECT
public:
    using ModeRantai::ModeRantai;

protected:
    int langkah(const uchar* masukan, uchar* keluaran, uchar* reg, bool tutup) override;
    // For CFB and OFB, pasangIV() stores E(IV) rather than the IV in umpanBalik.
    bool ivDienkripsi() const override { return true; }
};

class ModeOFB : public ModeRantai {
    Q_OBJECT
public:
    using ModeRantai::ModeRantai;

protected:
    int langkah(const uchar* masukan, uchar* keluaran, uchar* reg, bool tutup) override;
    bool ivDienkripsi() const override { return true; }
};
