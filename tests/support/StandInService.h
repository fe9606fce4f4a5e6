#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class UploadReceiver;
namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// A stand-in for the procurement service on loopback, over HTTP or HTTPS (with a
// self-signed certificate made when it starts). Like the real service it checks the
// "Quelto-Signature" header of every request; it records what it received and answers
// with what a test set up: content (Range requests are honoured), a status, a redirect,
// a delay, or a handler of the test's own.
class StandInService {
public:
    // One part of a multipart/form-data body.
    struct Part {
        QByteArray name;
        QByteArray fileName;
        QByteArray contentType; // empty when the part carried no Content-Type header
        QByteArray body;
    };
    struct Request {
        QString method;
        QString target; // path and query as sent
        QUrl url; // the URL the client signed, rebuilt from Host and target
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
        // The parts of a multipart/form-data body, ordered by name (parts of the same
        // name in the order sent); the body itself is then left empty.
        QList<Part> parts;
        bool signatureValid = false;
        QString signatureProblem;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        QMap<QByteArray, QByteArray> headers;
    };
    using Handler = std::function<Reply(const Request&)>;

    enum class Transport { Http, Https };

    explicit StandInService(Transport transport = Transport::Http);
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    // Listens on 127.0.0.1 on a free port. False when the server could not start.
    bool start();
    void stop();
    int port() const;
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // When true (the default), a request with a missing or wrong signature gets 403.
    void setSignatureRequired(bool required);

    void setContent(
        const QString& path, const QByteArray& body, const QByteArray& contentType = "application/octet-stream");
    void setStatus(const QString& path, int status, const QByteArray& body = QByteArray());
    void setRedirect(const QString& path, const QString& location, int status = 302);
    void setDelay(const QString& path, int milliseconds);
    void setHandler(const QString& path, Handler handler);
    // POSTs to the path are package uploads, read as they stream in (see UploadReceiver).
    void setUploadReceiver(const QString& path, std::shared_ptr<UploadReceiver> receiver);
    // A handler that writes the server's answer itself, for answers a Reply cannot express
    // (streamed bodies, cut connections). It replaces the path's handler and the other way round.
    using RawHandler = std::function<void(const httplib::Request&, httplib::Response&)>;
    void setRawHandler(const QString& path, RawHandler handler);

    QList<Request> received() const;
    void clearReceived();

    // Recomputes the signature of a request the way the service does.
    static bool checkSignature(const Request& request, QString* problem);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
