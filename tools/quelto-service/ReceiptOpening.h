#pragma once

#include <QByteArray>
#include <QString>

// Opens the receipt e-mail text that the program seals before sending it ("encContent" and
// "encKey"): AES-128 in CBC mode under the MD5 of the content pass phrase. "encContent" is the
// Base64 of the upper-case hex initialisation vector followed by the hex ciphertext; "encKey"
// the Base64 of the hex key, which must be the service's own.
class ReceiptOpening {
public:
    // The UTF-8 text, or a null string with *problem saying why it cannot be opened.
    static QString open(
        const QByteArray& encContent, const QByteArray& encKey, const QString& passPhrase, QString* problem);
};
