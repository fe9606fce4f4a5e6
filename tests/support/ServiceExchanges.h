#pragma once

#include <QString>

class StandInService;

// The service's side of the notice exchanges on a stand-in, under one folder:
//   <folder>/sort                posts "payload" (Base64 of the JSON payload); answers the
//                                bidders ranked by total as {"status": "ok", "ranking": [...]}
//   <folder>/send_emailCBC       posts "encContent" and "encKey"
//   <folder>/submit_info_teknis  posts "id" and "info"
//   <folder>/history             posts "id"; answers {"id": id, "history": []}
// A request without the parts it needs gets 400. Redirects, failures and delays are set on
// the stand-in itself (setRedirect, setStatus, setDelay), replacing these answers.
class ServiceExchanges {
public:
    static void install(StandInService& service, const QString& folder = QStringLiteral("/api"));
};
