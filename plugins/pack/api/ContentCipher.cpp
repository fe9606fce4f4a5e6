/*
 * Encrypts a text with AES-128 in CBC mode using Botan. The key is the MD5 digest of the
 * passphrase's UTF-8 bytes, and each call draws a fresh random 16-byte IV. The result is a map
 * holding "key" and "content", or an empty map when any Botan call throws.
 */
#include "ContentCipher.h"

#include "PackLogging.h"

#include <botan/auto_rng.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/hex.h>

#include <exception>

namespace ContentCipher {

QVariantMap seal(const QString& content, const QString& passphrase)
{
    try {
        // The argument is the generator's reseed interval.
        Botan::AutoSeeded_RNG rng(1024);
        std::unique_ptr<Botan::HashFunction> md5 = Botan::HashFunction::create_or_throw("MD5");
        const QByteArray phrase = passphrase.toUtf8();
        md5->update(reinterpret_cast<const uint8_t*>(phrase.constData()), static_cast<size_t>(phrase.size()));
        // The 16-byte digest matches the AES-128 key size, so any passphrase, even an empty one,
        // gives a usable key.
        const Botan::secure_vector<uint8_t> key = md5->final();

        const Botan::secure_vector<uint8_t> iv = rng.random_vec(16);
        std::unique_ptr<Botan::Cipher_Mode> aes = Botan::Cipher_Mode::create_or_throw("AES-128/CBC", Botan::ENCRYPTION);
        aes->set_key(key);
        aes->start(iv);
        const QByteArray plain = content.toUtf8();
        Botan::secure_vector<uint8_t> data(plain.begin(), plain.end());
        // finish encrypts the buffer in place and pads it to whole 16-byte blocks.
        aes->finish(data);

        // True asks for uppercase hex.
        const std::string ivHex = Botan::hex_encode(iv, true);
        const std::string cipherHex = Botan::hex_encode(data, true);
        const std::string keyHex = Botan::hex_encode(key, true);
        const QString joined
            = QStringLiteral("%1%2").arg(QString::fromStdString(ivHex), QString::fromStdString(cipherHex));
        // The key is returned as Base64 of its hex text, alongside the content.
        return { { QStringLiteral("key"), QString::fromLatin1(QByteArray::fromStdString(keyHex).toBase64()) },
            { QStringLiteral("content"), QString::fromLatin1(joined.toLatin1().toBase64()) } };
    } catch (const std::exception& e) {
        qCDebug(lcPack) << "PackPlugin::encryptContent() crypto failure:" << e.what();
        return QVariantMap();
    }
}

} // namespace ContentCipher
