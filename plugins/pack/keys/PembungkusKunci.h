#pragma once

#include "TeksKunci.h"

#include <QByteArray>
#include <QString>

// Wraps the package key with a tender's RSA public key (RSAES-OAEP, "EME1(SHA-1)") and
// unwraps it with the private key. Crypto library failures come back as text, never thrown.
namespace PembungkusKunci {

struct Hasil {
    bool ok = false;
    QString wrapped; // Base64 of the RSA ciphertext (wrapping)
    QByteArray key; // the package key (unwrapping)
    QByteArray encrypted; // the RSA ciphertext, for the metadata log
    QString error; // the crypto library's message on failure
};

[[nodiscard]] Hasil bungkus(const TeksKunci::Komponen& publik, const QByteArray& key);
[[nodiscard]] Hasil buka(const TeksKunci::Komponen& privat, const QString& wrapped);

// A new RSA key pair as key texts (public, private); empty texts when generation failed.
struct PasanganKunci {
    QString publik;
    QString privat;
    QString error;
};
[[nodiscard]] PasanganKunci buatPasangan(int bits);

// The components of a key text as PEM (SubjectPublicKeyInfo / PKCS#8), for other tools.
QByteArray publikPem(const TeksKunci::Komponen& k);
QByteArray privatPem(const TeksKunci::Komponen& k);

} // namespace PembungkusKunci
