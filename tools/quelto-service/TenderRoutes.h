#pragma once

namespace httplib {
class Server;
} // namespace httplib
class ServiceContext;

// GET /api/tenders: the tenders the user sees, with their public keys.
// GET /api/tenders/<id>/private-key: the tender's private key, for its committee only.
// GET /api/upload-servers: where the packages of each of those tenders are sent.
namespace TenderRoutes {
void install(httplib::Server& server, ServiceContext& context);
} // namespace TenderRoutes
