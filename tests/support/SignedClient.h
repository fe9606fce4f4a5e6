#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace httplib {
class Client;
} // namespace httplib

// Talks to a service on loopback the way the program does: every request carries a
// "Quelto-Signature" made with the signing key setting (or the one given), so tests can also
// send unsigned, altered or wrongly keyed requests on purpose.
class SignedClient {
public:
    struct Answer {
        int status = 0; // 0: no answer at all
        QByteArray body;
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };
    struct Part {
        QByteArray name;
        QByteArray body;
        QByteArray fileName; // set: a file part (application/octet-stream)
    };
    enum class Signing { Signed, Unsigned, Altered, OtherKey, OtherPath };

    explicit SignedClient(int port);
    ~SignedClient();

    void setSigning(Signing signing) { m_signing = signing; }
    // pathAndQuery is sent exactly as given (already percent-encoded where needed).
    Answer get(const QString& pathAndQuery, const QMap<QByteArray, QByteArray>& headers = {});
    Answer postForm(const QString& pathAndQuery, const QList<Part>& parts);

private:
    QByteArray signature(const QString& method, const QString& pathAndQuery) const;
    int m_port;
    Signing m_signing = Signing::Signed;
    std::unique_ptr<httplib::Client> m_client;
};
