#pragma once

#include "AlgoritmaSimetrik.h"

// The identity cipher: every block comes out as it went in. Useful to see a mode's chaining
// on its own.
class AlgoritmaNone : public AlgoritmaSimetrik {
public:
    AlgoritmaNone();

    void aturParameter() override;
    int bangkitkanSubkunci(QByteArray kunci, QList<QByteArray>* subkunciKeluar) override;
    int enkripsiBlok(QByteArray masukan, QByteArray* keluaran) override;
    int enkripsiBlokDengan(QList<QByteArray> subkunci, QByteArray masukan, QByteArray* keluaran) override;
    int dekripsiBlok(QByteArray masukan, QByteArray* keluaran) override;
    int dekripsiBlokDengan(QList<QByteArray> subkunci, QByteArray masukan, QByteArray* keluaran) override;
    int prosesBlokMentah(const uchar* masukan, uchar* keluaran, bool dekripsi) override;
};
