#pragma once

#include "KeyText.h"

#include <QByteArray>
#include <QString>

// Wraps the package key with a tender's RSA public key (RSAES-OAEP, "EME1(SHA-1)") and
// unwraps it with the private key. Crypto library failures come back as text, never thrown.
namespace KeyWrap {

struct Result {
    bool ok = false;
    QString wrapped; // Base64 of the RSA ciphertext (wrapping)
    QByteArray key; // the package key (unwrapping)
    QByteArray encrypted; // the RSA ciphertext, for the metadata log
    QString error; // the crypto library's message on failure
};

[[nodiscard]] Result wrap(const KeyText::Components& publicKey, const QByteArray& key);
[[nodiscard]] Result unwrap(const KeyText::Components& privateKey, const QString& wrapped);

// A new RSA key pair as key texts (public, private); empty texts when generation failed.
struct KeyPair {
    QString publicText;
    QString privateText;
    QString error;
};
[[nodiscard]] KeyPair generatePair(int bits);

// The components of a key text as PEM (SubjectPublicKeyInfo / PKCS#8), for other tools.
QByteArray publicPem(const KeyText::Components& k);
QByteArray privatePem(const KeyText::Components& k);

} // namespace KeyWrap
