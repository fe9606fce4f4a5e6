#pragma once

#include <QJsonArray>
#include <QJsonDocument>

namespace httplib {
class Server;
} // namespace httplib
class ServiceContext;

// The small exchanges of the program, each a multipart form:
//   POST /api/tenders/<id>/sort                "payload": the committee's ranking request
//   POST <any folder>/send_emailCBC            "encContent", "encKey": a bidder's receipt text
//   POST <any folder>/submit_info_teknis       "id", "info": a bidder's technical information
//   POST /api/history                          "id": the user's history of a tender
namespace NoticeRoutes {
void install(httplib::Server& server, ServiceContext& context);
// The bidders of a sort payload ranked by "summary"."total", lowest first; equal totals share
// a rank. Bidders without a readable total (missing, not a number, or the program's -1) are
// not ranked but listed in *unranked.
QJsonArray rank(const QJsonDocument& payload, QJsonArray* unranked);
} // namespace NoticeRoutes
