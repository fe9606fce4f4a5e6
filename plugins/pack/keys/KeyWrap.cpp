/*
 * Connects key texts to Botan RSA. Components are decoded as big-endian integers and built into
 * Botan keys. wrap encrypts the package key under the public key with OAEP and returns the
 * ciphertext both raw and in Base64. unwrap decrypts it with a private key rebuilt from all five
 * components. generatePair makes a fresh key and writes both key texts through KeyText. Every
 * Botan call runs inside a try: a failure becomes the exception's text in an error field, or an
 * empty PEM.
 */
#include "KeyWrap.h"

#include <botan/auto_rng.h>
#include <botan/bigint.h>
#include <botan/pkcs8.h>
#include <botan/pubkey.h>
#include <botan/rsa.h>
#include <botan/x509_key.h>

#include <exception>

namespace KeyWrap {

namespace {

    const char Padding[] = "EME1(SHA-1)";

    Botan::BigInt integer(const QByteArray& bytes)
    {
        return Botan::BigInt::decode(
            reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    }

    QByteArray bytesOf(const Botan::BigInt& n)
    {
        const std::vector<uint8_t> v = Botan::BigInt::encode(n);
        return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<int>(v.size()));
    }

    Botan::RSA_PrivateKey botanPrivateKey(const KeyText::Components& k)
    {
        // Botan's constructor takes p, q, e, d, n in that order, which is not the order of the
        // Components fields.
        return Botan::RSA_PrivateKey(integer(k.p), integer(k.q), integer(k.e), integer(k.d), integer(k.n));
    }

} // namespace

Result wrap(const KeyText::Components& publicKey, const QByteArray& key)
{
    Result h;
    try {
        // Each call seeds its own generator. OAEP padding is randomized, so wrapping the same key
        // twice gives different ciphertexts.
        Botan::AutoSeeded_RNG rng;
        const Botan::RSA_PublicKey rsa(integer(publicKey.n), integer(publicKey.e));
        Botan::PK_Encryptor_EME encryptor(rsa, rng, Padding);
        const std::vector<uint8_t> out = encryptor.encrypt(
            reinterpret_cast<const uint8_t*>(key.constData()), static_cast<size_t>(key.size()), rng);
        // The raw ciphertext is kept next to the Base64 text so the metadata log can show it.
        h.encrypted = QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<int>(out.size()));
        h.wrapped = QString::fromLatin1(h.encrypted.toBase64());
        h.ok = true;
    } catch (const std::exception& e) {
        h.error = QString::fromLocal8Bit(e.what());
    }
    return h;
}

Result unwrap(const KeyText::Components& privateKey, const QString& wrapped)
{
    Result h;
    // The ciphertext is decoded before the try, so it is in the Result for the log even when
    // decryption throws.
    h.encrypted = QByteArray::fromBase64(wrapped.toLatin1());
    try {
        Botan::AutoSeeded_RNG rng;
        const Botan::RSA_PrivateKey rsa = botanPrivateKey(privateKey);
        Botan::PK_Decryptor_EME decryptor(rsa, rng, Padding);
        const Botan::secure_vector<uint8_t> out = decryptor.decrypt(
            reinterpret_cast<const uint8_t*>(h.encrypted.constData()), static_cast<size_t>(h.encrypted.size()));
        h.key = QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<int>(out.size()));
        h.ok = true;
    } catch (const std::exception& e) {
        h.error = QString::fromLocal8Bit(e.what());
    }
    return h;
}

KeyPair generatePair(int bits)
{
    KeyPair pair;
    try {
        Botan::AutoSeeded_RNG rng;
        const Botan::RSA_PrivateKey rsa(rng, static_cast<size_t>(bits));
        // Botan's encode writes each number as unsigned big-endian bytes, the form KeyText stores.
        const KeyText::Components k { bytesOf(rsa.get_n()), bytesOf(rsa.get_e()), bytesOf(rsa.get_d()),
            bytesOf(rsa.get_p()), bytesOf(rsa.get_q()) };
        // The infopub field records the key size: for example, 2048 bits gives a tag ending in
        // "RSA-2048".
        const QByteArray info = QByteArrayLiteral("QUELTO RSA-") + QByteArray::number(bits);
        pair.publicText = KeyText::writePublic(k, info);
        pair.privateText = KeyText::writePrivate(k, info);
    } catch (const std::exception& e) {
        pair.error = QString::fromLocal8Bit(e.what());
    }
    return pair;
}

QByteArray publicPem(const KeyText::Components& k)
{
    try {
        const Botan::RSA_PublicKey rsa(integer(k.n), integer(k.e));
        // On failure the caller gets an empty array and no message, unlike wrap and unwrap.
        return QByteArray::fromStdString(Botan::X509::PEM_encode(rsa));
    } catch (const std::exception&) {
        return QByteArray();
    }
}

QByteArray privatePem(const KeyText::Components& k)
{
    try {
        // The private key is rebuilt from all five components, so a bad p or q ends in the catch
        // and gives an empty array.
        return QByteArray::fromStdString(Botan::PKCS8::PEM_encode(botanPrivateKey(k)));
    } catch (const std::exception&) {
        return QByteArray();
    }
}

} // namespace KeyWrap
