#pragma once

namespace httplib {
class Server;
} // namespace httplib
class ServiceContext;

// The packages of a tender:
//   POST /api/tenders/<id>/packages            a bidder's upload (the uploader plugin's protocol)
//   GET  /api/tenders/<id>/packages            the committee's list of received packages
//   GET  /files/tenders/<id>/packages/<name>   the committee's download, with Range
namespace PackageRoutes {
void install(httplib::Server& server, ServiceContext& context);
} // namespace PackageRoutes
