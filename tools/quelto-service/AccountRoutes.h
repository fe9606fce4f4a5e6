#pragma once

namespace httplib {
class Server;
} // namespace httplib
class ServiceContext;

// GET /api/me: who the token belongs to. GET /api/demo/users: with --demo only, the demo's
// users and their tokens, so that the demo can switch between the bidder and the committee.
namespace AccountRoutes {
void install(httplib::Server& server, ServiceContext& context);
} // namespace AccountRoutes
