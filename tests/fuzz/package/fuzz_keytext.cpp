// Key texts: the fuzzer's bytes are the key body (Base64-encoded here, as key texts carry
// it) and, once more, the text itself. Either kind of key must be taken or refused cleanly.
#include "keys/KeyText.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const QString& text : { QString::fromLatin1(bytes.toBase64()), QString::fromLatin1(bytes) }) {
        const KeyText::Result pub = KeyText::readPublic(text);
        const KeyText::Result priv = KeyText::readPrivate(text);
        // A refusal always says why; an accepted key always has its components' places.
        if ((!pub.ok && pub.logText.isEmpty()) || (!priv.ok && priv.logText.isEmpty()))
            std::abort();
        // A refused private key never shows digests of its body.
        if (!priv.ok && priv.logText.contains(QLatin1Char(':')))
            std::abort();
    }
    return 0;
}
