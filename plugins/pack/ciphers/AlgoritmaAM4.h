#pragma once

#include "AlgoritmaSimetrik.h"

#include <array>

// The package cipher: 128-bit blocks, a 128-bit key and twenty 32-bit subkeys. Decryption is
// encryption under the schedule in reverse order; the round structure mirrors itself so that
// this undoes the encryption.
class AlgoritmaAM4 : public AlgoritmaSimetrik {
public:
    AlgoritmaAM4();

    void aturParameter() override;
    int bangkitkanSubkunci(QByteArray kunci, QList<QByteArray>* subkunciKeluar) override;
    int enkripsiBlok(QByteArray masukan, QByteArray* keluaran) override;
    int prosesBlokMentah(const uchar* masukan, uchar* keluaran, bool dekripsi) override;
    int prosesBanyakBlok(const uchar* masukan, uchar* keluaran, int jumlah, bool dekripsi) override;

    // The arithmetic of the cipher, exposed for the tests. In both products 0 stands for
    // 2^16 (2^32) on input and a result of 2^16 (2^32) is written as 0.
    static quint32 kali16(quint32 a, quint32 b);
    static quint32 kali32(quint32 a, quint32 b);
    static quint32 fungsiF(quint32 m, quint32 k);

protected:
    void subkunciBerubah() override;

private:
    using Jadwal = std::array<quint32, 20>;
    // N blocks side by side: one block is a long chain of dependent multiplications, so
    // independent blocks interleaved keep the processor busy while each chain waits.
    template <int N> static void enkripsiLajur(const Jadwal& k, const uchar* masukan, uchar* keluaran);

    // The installed schedule in native form, forwards and reversed; valid when sudahBerkunci.
    Jadwal m_maju {};
    Jadwal m_mundur {};
};
