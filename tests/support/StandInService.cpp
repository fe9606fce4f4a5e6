/*
 * Runs an httplib server, plain or TLS, on a background thread; all shared bookkeeping lives in
 * State behind one mutex. A pre-routing step records each request with its signature verdict and,
 * when signatures are required, rejects bad ones with 403. The method handlers then fill the
 * recorded body in, apply any delay, and answer with the path's raw handler, its Handler through a
 * Reply, or 404. POSTs with a body go to an upload receiver when one is set for the path. The
 * setters take the same lock, so they affect requests handled on the server thread.
 */
#include "StandInService.h"

#include "FormBody.h"
#include "RequestSignature.h"
#include "SelfSignedCertificate.h"
#include "Settings.h"
#include "UploadReceiver.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

struct StandInService::State {
    Transport transport = Transport::Http;
    std::unique_ptr<httplib::Server> server;
    std::unique_ptr<SelfSignedCertificate> certificate;
    std::thread thread;
    int port = 0;

    // Guards every field declared after it; those fields are shared with the server thread. The
    // fields above are set up in start before the thread runs.
    mutable std::mutex lock;
    bool signatureRequired = true;
    QMap<QString, Handler> handlers;
    QMap<QString, std::shared_ptr<UploadReceiver>> uploadReceivers;
    QMap<QString, RawHandler> rawHandlers;
    QMap<QString, int> delays;
    QList<Request> received;
    // Request bodies are read after the pre-routing step that records a request: this
    // finds its entry again when the body is there.
    QMap<const httplib::Request*, int> pendingBodies;
};

namespace {

StandInService::Request toRequest(const httplib::Request& in, bool https)
{
    StandInService::Request out;
    out.method = QString::fromStdString(in.method);
    out.target = QString::fromStdString(in.target);
    for (const auto& header : in.headers)
        out.headers.insert(QByteArray::fromStdString(header.first).toLower(), QByteArray::fromStdString(header.second));
    out.body = QByteArray::fromStdString(in.body);
    for (const auto& file : in.files) {
        out.parts.append({ QByteArray::fromStdString(file.second.name), QByteArray::fromStdString(file.second.filename),
            QByteArray::fromStdString(file.second.content_type), QByteArray::fromStdString(file.second.content) });
    }
    // The URL is rebuilt the way RequestSignature signs it, so checkSignature compares against
    // what the client signed.
    out.url = RequestSignature::signedUrl(in, https);
    return out;
}

void applyReply(const StandInService::Reply& reply, httplib::Response& res)
{
    // Left unset for 200, so that the server answers a Range request with 206 and the range.
    if (reply.status != 200)
        res.status = reply.status;
    for (auto it = reply.headers.constBegin(); it != reply.headers.constEnd(); ++it)
        res.set_header(it.key().toStdString(), it.value().toStdString());
    // A 200 with an empty body still gets content and its content type. A redirect or error with
    // no body sets none, leaving only the status and headers.
    if (!reply.body.isEmpty() || reply.status == 200)
        res.set_content(reply.body.toStdString(), reply.contentType.toStdString());
}

} // namespace

StandInService::StandInService(Transport transport)
    : m_state(std::make_unique<State>())
{
    m_state->transport = transport;
}

StandInService::~StandInService()
{
    // Joins the server thread before State is destroyed, because the routing callbacks capture
    // this and read m_state.
    stop();
}

bool StandInService::checkSignature(const Request& request, QString* problem)
{
    // The lower-case key matches toRequest, which lowercases every header name.
    return RequestSignature::check(
        request.method, request.url, request.headers.value("quelto-signature"), Settings::signingKey(), problem);
}

bool StandInService::start()
{
    State& s = *m_state;
    if (s.transport == Transport::Https) {
        // A new certificate is made at each start, for 127.0.0.1. State owns it for as long as the
        // server that uses it.
        s.certificate = std::make_unique<SelfSignedCertificate>(QStringLiteral("127.0.0.1"));
        if (!s.certificate->isValid())
            return false;
        s.server = std::make_unique<httplib::SSLServer>(s.certificate->certificate(), s.certificate->privateKey());
    } else {
        s.server = std::make_unique<httplib::Server>();
    }
    const bool https = s.transport == Transport::Https;

    // Runs before the body is read, so the record made here has no body or parts yet; dispatchRead
    // adds them.
    s.server->set_pre_routing_handler([this, https](const httplib::Request& req, httplib::Response& res) {
        Request request = toRequest(req, https);
        request.signatureValid = checkSignature(request, &request.signatureProblem);
        bool reject = false;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            // Files the request's position in received under the request's address, so the handler
            // that later sees the body can find the same record.
            m_state->pendingBodies.insert(&req, m_state->received.size());
            m_state->received.append(request);
            // Decided under the lock, so a setSignatureRequired call takes effect for the next
            // request.
            reject = m_state->signatureRequired && !request.signatureValid;
        }
        if (reject) {
            res.status = 403;
            res.set_content(request.signatureProblem.toStdString(), "text/plain");
            // Handled ends routing: no handler runs, but the rejected request stays in received
            // for the test to inspect.
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // original is the request as the server received it (the key its record was filed under);
    // req may be a copy with the body read in.
    auto dispatchRead
        = [this, https](const httplib::Request& original, const httplib::Request& req, httplib::Response& res) {
              const QString path = QString::fromStdString(req.path);
              const Request request = toRequest(req, https);
              Handler handler;
              RawHandler raw;
              int delay = 0;
              {
                  std::lock_guard<std::mutex> guard(m_state->lock);
                  // -1 when clearReceived ran between pre-routing and here; the record is then
                  // gone, and the bounds check skips the update.
                  const int index = m_state->pendingBodies.value(&original, -1);
                  m_state->pendingBodies.remove(&original);
                  if (index >= 0 && index < m_state->received.size()) {
                      m_state->received[index].body = request.body;
                      m_state->received[index].parts = request.parts;
                  }
                  // Lookup uses the path without its query, so "/a?x=1" finds the answer set for
                  // "/a".
                  handler = m_state->handlers.value(path);
                  raw = m_state->rawHandlers.value(path);
                  delay = m_state->delays.value(path);
              }
              // The delay is slept outside the lock, so other requests and the test's setters are
              // not held up.
              if (delay > 0)
                  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
              // A raw handler writes the response itself, and no Reply is applied. setHandler and
              // setRawHandler keep at most one of the two per path.
              if (raw) {
                  raw(req, res);
                  return;
              }
              if (!handler) {
                  res.status = 404;
                  res.set_content("not found", "text/plain");
                  return;
              }
              applyReply(handler(request), res);
          };
    auto dispatch
        = [dispatchRead](const httplib::Request& req, httplib::Response& res) { dispatchRead(req, req, res); };
    // ".*" matches every path, so routing by path happens in dispatchRead, where the tables can
    // change at any time.
    s.server->Get(".*", dispatch);
    s.server->Post(".*", dispatch);
    // POSTs with a body come here first: uploads stream into their receiver, every other
    // body is read whole and dispatched as above.
    s.server->Post(".*",
        [this, dispatchRead](
            const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            std::shared_ptr<UploadReceiver> receiver;
            {
                std::lock_guard<std::mutex> guard(m_state->lock);
                // The shared_ptr copy keeps the receiver alive for this upload even if the test
                // replaces it meanwhile.
                receiver = m_state->uploadReceivers.value(QString::fromStdString(req.path));
            }
            if (receiver)
                receiver->handle(req, res, reader);
            else
                dispatchRead(req, FormBody::readWhole(req, reader), res);
        });
    s.server->Put(".*", dispatch);
    s.server->Patch(".*", dispatch);
    s.server->Delete(".*", dispatch);
    s.server->Options(".*", dispatch);

    // Binds before listening so the port is known when start returns. A port of 0 or less means
    // the bind failed; start then returns false without starting a thread.
    s.port = s.server->bind_to_any_port("127.0.0.1");
    if (s.port <= 0)
        return false;
    // The raw server pointer stays valid because stop joins this thread before State drops the
    // server.
    s.thread = std::thread([server = s.server.get()] { server->listen_after_bind(); });
    // Waits until the server is listening, so a request sent right after start is not refused.
    while (!s.server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void StandInService::stop()
{
    // If start failed or never ran, each step is skipped when there is no server or no thread to
    // join.
    if (m_state->server)
        m_state->server->stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

int StandInService::port() const
{
    return m_state->port;
}

QUrl StandInService::url(const QString& pathAndQuery) const
{
    const QString scheme = m_state->transport == Transport::Https ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_state->port).arg(pathAndQuery));
}

void StandInService::setSignatureRequired(bool required)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->signatureRequired = required;
}

void StandInService::setHandler(const QString& path, Handler handler)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Drops any raw handler for the path, because dispatchRead would otherwise prefer it over this
    // handler.
    m_state->rawHandlers.remove(path);
    m_state->handlers.insert(path, std::move(handler));
}

void StandInService::setUploadReceiver(const QString& path, std::shared_ptr<UploadReceiver> receiver)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    // setHandler does not remove a receiver, and for POSTs with a body the receiver is consulted
    // first.
    m_state->uploadReceivers.insert(path, std::move(receiver));
}

void StandInService::setRawHandler(const QString& path, RawHandler handler)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->handlers.remove(path);
    m_state->rawHandlers.insert(path, std::move(handler));
}

void StandInService::setContent(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    // The Reply keeps status 200, so applyReply leaves the status unset and the server can answer
    // Range requests with 206.
    setHandler(path, [body, contentType](const Request&) {
        Reply reply;
        reply.body = body;
        reply.contentType = contentType;
        return reply;
    });
}

void StandInService::setStatus(const QString& path, int status, const QByteArray& body)
{
    setHandler(path, [status, body](const Request&) {
        Reply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = "text/plain";
        return reply;
    });
}

void StandInService::setRedirect(const QString& path, const QString& location, int status)
{
    // With no body, applyReply sets no content, and the reply carries only the status and
    // Location.
    setHandler(path, [location, status](const Request&) {
        Reply reply;
        reply.status = status;
        reply.headers.insert("Location", location.toUtf8());
        return reply;
    });
}

void StandInService::setDelay(const QString& path, int milliseconds)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    // The delay stays until it is replaced; 0 or less means no sleep.
    m_state->delays.insert(path, milliseconds);
}

QList<StandInService::Request> StandInService::received() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Returns a copy taken under the lock, so the test can inspect it while the server keeps
    // recording.
    return m_state->received;
}

void StandInService::clearReceived()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->received.clear();
    // Pending indices point into the old list; clearing them keeps a late body from landing on an
    // unrelated new record at the same index.
    m_state->pendingBodies.clear();
}
