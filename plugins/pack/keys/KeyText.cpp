/*
 * Turns RSA components into key texts and back. compose joins infopub and the fields with the
 * delimiter, appends the MD5 of everything so far and Base64-encodes the result. parse decodes the
 * text, splits it on the delimiter, recomputes that MD5 and compares it with the stored one. The
 * public and private readers and writers differ only in how many fields they pass: two (n, e) or
 * five. A refusal is a Result with ok false, empty components and a log title naming the key kind.
 */
#include "KeyText.h"

#include <QCryptographicHash>
#include <QList>

namespace KeyText {

QByteArray delimiter()
{
    return QByteArray("\x23\x0B\x02\x11\x06\x10\x03\x0F\x04\x23", 10);
}

namespace {

    const char* const OrdinalCause[] = { "Tidak ada Delim Pertama", "Tidak ada Delim Kedua", "Tidak ada Delim Ketiga",
        "Tidak ada Delim Keempat", "Tidak ada Delim Kelima", "Tidak ada Delim Keenam" };

    // ok stays false and components stay empty, so a refused text never hands back any field.
    Result refuse(bool isPrivate, const QString& cause)
    {
        Result h;
        h.logTitle = isPrivate ? QStringLiteral("extractPrivateKeyParam") : QStringLiteral("extractPublikKeyParam");
        h.logText = cause;
        return h;
    }

    Result parse(const QString& keyText, int fieldCount)
    {
        const bool isPrivate = fieldCount == 5;
        const QByteArray body = QByteArray::fromBase64(keyText.toLatin1());
        const QByteArray D = delimiter();
        // The digest covers all but the last DigestSize bytes. qMax turns the length of a body
        // shorter than 16 bytes into 0 instead of a negative count.
        const QByteArray computed
            = QCryptographicHash::hash(body.left(qMax(0, body.size() - DigestSize)), QCryptographicHash::Md5);

        // infopub ends at the first delimiter; each field ends at the next one.
        int pos = body.size() < D.size() ? -1 : body.indexOf(D);
        if (pos < 0)
            return refuse(isPrivate, QString::fromLatin1(OrdinalCause[0]));
        pos += D.size();
        QByteArray fields[5];
        // Each field must be closed by a delimiter, and a missing one is named by its ordinal. For
        // example, a public text whose e is not closed is refused with OrdinalCause[2].
        for (int f = 0; f < fieldCount; ++f) {
            const int next = body.indexOf(D, pos);
            if (next < 0)
                return refuse(isPrivate, QString::fromLatin1(OrdinalCause[f + 1]));
            fields[f] = body.mid(pos, next - pos);
            pos = next + D.size();
        }
        const QByteArray rest = body.mid(pos);
        if (rest.size() < DigestSize)
            return refuse(isPrivate, QStringLiteral("Ukuran hash tidak sesuai"));
        const QByteArray stored = rest.left(DigestSize);
        if (stored != computed) {
            // The digests of a private key body say something about the key: name them only
            // for public keys.
            return refuse(isPrivate,
                isPrivate ? QStringLiteral("Hash tidak sama")
                          : QStringLiteral("Hash tidak sama: %1 == %2")
                                .arg(QString::fromLatin1(computed.toHex()), QString::fromLatin1(stored.toHex())));
        }
        Result h;
        h.ok = true;
        // For a public key d, p and q stay empty here.
        h.components = { fields[0], fields[1], fields[2], fields[3], fields[4] };
        return h;
    }

    QString compose(const QByteArray& infopub, const QList<QByteArray>& fields)
    {
        const QByteArray D = delimiter();
        QByteArray body = infopub + D;
        for (const QByteArray& f : fields)
            body += f + D;
        // The digest covers infopub, every field and every delimiter, which is exactly the span
        // parse hashes again.
        body += QCryptographicHash::hash(body, QCryptographicHash::Md5);
        return QString::fromLatin1(body.toBase64());
    }

} // namespace

Result readPublic(const QString& keyText)
{
    return parse(keyText, 2);
}

Result readPrivate(const QString& keyText)
{
    return parse(keyText, 5);
}

QString writePublic(const Components& k, const QByteArray& infopub)
{
    return compose(infopub, { k.n, k.e });
}

QString writePrivate(const Components& k, const QByteArray& infopub)
{
    return compose(infopub, { k.n, k.e, k.d, k.p, k.q });
}

} // namespace KeyText
