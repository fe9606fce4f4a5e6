/*
 * Runs the one httplib::Server that carries every route. The constructor sets the worker pool and
 * timeouts, installs the checks and then each group of routes with the shared ServiceContext, and
 * adds the request logger. bind must succeed before listen and stores the port in the context for
 * baseUrl. start does both on its own thread; stop ends and joins it.
 */
#include "ServiceServer.h"

#include "AccountRoutes.h"
#include "NoticeRoutes.h"
#include "PackageRoutes.h"
#include "PageRoutes.h"
#include "RequestSignature.h"
#include "ServiceLog.h"
#include "Settings.h"
#include "TenderRoutes.h"

#include <httplib.h>

#include <thread>

ServiceServer::ServiceServer(ServiceContext& context)
    : m_context(context)
    , m_server(std::make_unique<httplib::Server>())
{
    // The page view keeps several connections open while uploads and downloads run beside
    // them; a package may pause between pieces while the disk catches up.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    m_server->set_read_timeout(120, 0);
    m_server->set_write_timeout(120, 0);
    installChecks();
    AccountRoutes::install(*m_server, m_context);
    TenderRoutes::install(*m_server, m_context);
    PackageRoutes::install(*m_server, m_context);
    NoticeRoutes::install(*m_server, m_context);
    PageRoutes::install(*m_server, m_context);
    // The path only: the query carries the access token.
    m_server->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        qCInfo(lcService).noquote() << QString::fromStdString(req.method) << QString::fromStdString(req.path) << "->"
                                    << res.status;
    });
}

ServiceServer::~ServiceServer()
{
    stop();
}

bool ServiceServer::isPublic(const std::string& method, const std::string& path)
{
    if (method != "GET" && method != "HEAD")
        return false;
    if (path == "/" || path == "/app/index.html")
        return true;
    // Only GET and HEAD pass. "/app/style.css" is public, "/app/tender.html" is not, and any path
    // outside "/app/" other than "/" needs a token.
    const bool page = path.size() >= 5 && path.compare(path.size() - 5, 5, ".html") == 0;
    return path.rfind("/app/", 0) == 0 && !page;
}

void ServiceServer::installChecks()
{
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        QString problem;
        // The signature is checked before the token, so an unsigned request gets 403 even when its
        // token is valid. Unhandled lets a request that passes both checks reach its route.
        const bool signedWell
            = RequestSignature::check(QString::fromStdString(req.method), RequestSignature::signedUrl(req, false),
                QByteArray::fromStdString(req.get_header_value("Quelto-Signature")), Settings::signingKey(), &problem);
        if (!signedWell) {
            qCWarning(lcService).noquote() << "refused:" << problem;
            JsonAnswer::error(res, 403, QStringLiteral("This request is not signed by Quelto: %1.").arg(problem));
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!isPublic(req.method, req.path) && !m_context.userOf(req)) {
            JsonAnswer::error(res, 401, QStringLiteral("A valid access token is needed."));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // A route that already wrote a body keeps it; only an empty error answer, such as the 404
        // for an unknown path, gets this JSON message.
        if (res.body.empty())
            JsonAnswer::error(res, res.status, QStringLiteral("There is nothing at this address."));
    });
    m_server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        JsonAnswer::error(res, 500, QStringLiteral("The service failed on this request."));
    });
}

bool ServiceServer::bind()
{
    const std::string address = m_context.options.bindAddress.toStdString();
    int port = m_context.options.port;
    // With port 0, bind_to_any_port has the system pick a free port and returns it. A failed bind
    // leaves a non-positive port, which bind reports as false.
    if (port == 0)
        port = m_server->bind_to_any_port(address);
    else if (!m_server->bind_to_port(address, port))
        port = -1;
    m_context.port = port;
    return port > 0;
}

int ServiceServer::port() const
{
    return m_context.port;
}

void ServiceServer::listen()
{
    m_server->listen_after_bind();
}

bool ServiceServer::start()
{
    if (!bind())
        return false;
    m_thread = std::make_unique<std::thread>([this] { listen(); });
    // Polls every millisecond until the server is running. After about 5000 tries, roughly five
    // seconds, it stops and joins the thread and reports failure.
    for (int waited = 0; !m_server->is_running(); ++waited) {
        if (waited > 5000) {
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void ServiceServer::stop()
{
    m_server->stop();
    // m_server->stop() makes listen_after_bind return, which lets the join finish. Without a
    // thread, only the server is stopped; the destructor calls this too.
    if (m_thread && m_thread->joinable())
        m_thread->join();
    m_thread.reset();
}
