#pragma once

#include <QByteArray>
#include <QString>

// Key texts: Base64 of a key body holding the RSA components between fixed delimiters
// and closed by the MD5 of everything before it.
//   public:  infopub D n D e D H
//   private: infopub D n D e D d D p D q D H
namespace KeyText {

// The 10-byte delimiter between fields.
QByteArray delimiter();
constexpr int DigestSize = 16;

// RSA components as big-endian unsigned byte strings.
struct Components {
    QByteArray n;
    QByteArray e;
    QByteArray d;
    QByteArray p;
    QByteArray q;
};

struct Result {
    bool ok = false;
    Components components;
    // On refusal: the metadata log entry saying why (never any key material).
    QString logTitle;
    QString logText;
};

[[nodiscard]] Result readPublic(const QString& keyText);
[[nodiscard]] Result readPrivate(const QString& keyText);

// The key text of a public key (n, e) or of a private key (all five components).
QString writePublic(const Components& k, const QByteArray& infopub = QByteArray());
QString writePrivate(const Components& k, const QByteArray& infopub = QByteArray());

} // namespace KeyText
