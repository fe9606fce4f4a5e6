#pragma once

#include <QString>
#include <QVariantMap>

// Seals a short text (the receipt e-mail body) with AES-128/CBC under the MD5 of a pass
// phrase. The result map holds "key" and "content" as the service expects them; an empty
// map when the crypto library fails.
namespace ContentCipher {

QVariantMap seal(const QString& content, const QString& passphrase);

} // namespace ContentCipher
