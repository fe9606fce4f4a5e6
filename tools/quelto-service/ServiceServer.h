#pragma once

#include "ServiceContext.h"

#include <memory>
#include <thread>

namespace httplib {
class Server;
} // namespace httplib

// The local procurement service on HTTP: it checks the "Quelto-Signature" of every request
// and the access token of every request but the landing page and the pages' style and
// script files, then answers the JSON exchanges, the package transfers and the pages.
class ServiceServer {
public:
    explicit ServiceServer(ServiceContext& context);
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Binds to the options' address and port (0: a free port); false when it cannot.
    bool bind();
    int port() const;
    // Serves until stop() is called (from another thread).
    void listen();
    // bind() and listen() on a thread of its own, for tests.
    bool start();
    void stop();

    // Whether a request may come without an access token: the landing page, and the pages'
    // style, script, font and image files (not other pages).
    static bool isPublic(const std::string& method, const std::string& path);

private:
    void installChecks();
    ServiceContext& m_context;
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<std::thread> m_thread;
};
