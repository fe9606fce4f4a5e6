#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace httplib {
struct Request;
} // namespace httplib

// The service's check of the "Quelto-Signature" header: the client proves it knows the
// request-signing key and binds the request to its method and URL. The header is
// "T|N|S": a millisecond time, a 12-character nonce and the Base64 HMAC-SHA-1 of the
// method followed by the URL, under the key text "{signing key}-{T}-{N}".
class RequestSignature {
public:
    // True when the header matches the method and URL; otherwise *problem says why, in
    // words that name neither the key nor the expected signature.
    static bool check(
        const QString& method, const QUrl& url, const QByteArray& header, const QString& signingKey, QString* problem);
    // The URL the client signed, rebuilt from the Host header and the request target.
    static QUrl signedUrl(const httplib::Request& request, bool https);
    // The header value a client would send (for tools and tests that talk to the service).
    static QByteArray sign(
        const QString& method, const QUrl& url, const QString& signingKey, qint64 milliseconds, const QString& nonce);
};
