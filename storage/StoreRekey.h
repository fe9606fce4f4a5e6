#pragma once

#include <QByteArray>
#include <QString>

// Gives an existing store file a new pass phrase without ever leaving a half-changed file:
// a copy beside it is re-keyed with the store library's rekey, checked to open with the new
// pass phrase, and only then renamed over the original. Any failure leaves the original as
// it was and removes the copy.
class StoreRekey {
public:
    // True when the file at path opened with oldPass and now opens with newPass only.
    // Both pass phrases must be non-empty (an empty one would store the file unencrypted).
    [[nodiscard]] static bool replacePassPhrase(
        const QString& path, const QByteArray& oldPass, const QByteArray& newPass);
};
