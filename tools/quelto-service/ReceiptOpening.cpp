/*
 * Opens a sealed receipt. open derives the AES key from the pass phrase and checks that the sealed
 * key names that same key. It then splits the Base64-decoded hex text into IV and ciphertext and
 * passes them to decrypt, which runs OpenSSL's AES-128-CBC and reports success through *ok.
 */
#include "ReceiptOpening.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <memory>

namespace {

QByteArray decrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& cipherText, bool* ok)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // EVP_DecryptUpdate may write up to one block more than its input, so the buffer has 16 spare
    // bytes; the true length is known only after the final step.
    QByteArray plain(cipherText.size() + 16, '\0');
    int written = 0;
    int last = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(cipherText.constData());
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    *ok = cipher
        && EVP_DecryptInit_ex(cipher.get(), EVP_aes_128_cbc(), nullptr,
               reinterpret_cast<const unsigned char*>(key.constData()),
               reinterpret_cast<const unsigned char*>(iv.constData()))
            == 1
        && EVP_DecryptUpdate(cipher.get(), out, &written, in, cipherText.size()) == 1
        && EVP_DecryptFinal_ex(cipher.get(), out + written, &last) == 1;
    // When any step fails, including padding rejected by EVP_DecryptFinal_ex, the partly written
    // text is cut to nothing.
    plain.resize(*ok ? written + last : 0);
    return plain;
}

bool isHex(const QByteArray& text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

QString ReceiptOpening::open(
    const QByteArray& encContent, const QByteArray& encKey, const QString& passPhrase, QString* problem)
{
    // The 16-byte MD5 digest is exactly an AES-128 key. Both sides are upper-cased before
    // comparing, so the sealed key may use either letter case.
    const QByteArray key = QCryptographicHash::hash(passPhrase.toUtf8(), QCryptographicHash::Md5);
    if (QByteArray::fromBase64(encKey.trimmed()).toUpper() != key.toHex().toUpper()) {
        *problem = QStringLiteral("The receipt was sealed with another pass phrase than this service's.");
        return QString();
    }
    const QByteArray hex = QByteArray::fromBase64(encContent.trimmed());
    // The IV (32 hex characters) and at least one block of ciphertext (32 more).
    if (hex.size() < 64 || hex.size() % 32 != 0 || !isHex(hex)) {
        *problem = QStringLiteral("The sealed receipt text is damaged.");
        return QString();
    }
    bool ok = false;
    const QByteArray plain = decrypt(key, QByteArray::fromHex(hex.left(32)), QByteArray::fromHex(hex.mid(32)), &ok);
    if (!ok) {
        *problem = QStringLiteral("The sealed receipt text cannot be opened.");
        return QString();
    }
    return QString::fromUtf8(plain);
}
