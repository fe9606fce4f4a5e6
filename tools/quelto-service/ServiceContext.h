#pragma once

#include "DataFolder.h"
#include "ServiceStore.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

struct ServiceOptions {
    QString dataDir;
    QString pagesDir;
    QString bindAddress = QStringLiteral("127.0.0.1");
    int port = 0;
    bool demo = false;
    QString queltoPack; // the quelto-pack program that makes the demo's tender keys
};

// What every route needs: the records, the data folder, the options, and who is asking.
class ServiceContext {
public:
    ServiceContext(const ServiceOptions& options, ServiceStore& store, const DataFolder& folder)
        : options(options)
        , store(store)
        , folder(folder)
    {
    }

    const ServiceOptions options;
    ServiceStore& store;
    const DataFolder folder;
    int port = 0;

    // The user whose "access_token" the request carries, if it is one the service issued.
    std::optional<ServiceStore::User> userOf(const httplib::Request& request) const;
    // "http://host:port" as the client reached the service, for the addresses in answers.
    QString baseUrl(const httplib::Request& request) const;

    // Tokens are kept only as this hash: the database alone opens no account.
    static QByteArray tokenHash(const QString& token);
    static QString newToken();
};

// The service's JSON answers: success carries "status": "ok", failure
// {"status": "error", "message": "<an English sentence>"}.
namespace JsonAnswer {
void ok(httplib::Response& response, QJsonObject object = QJsonObject());
void error(httplib::Response& response, int status, const QString& message);
} // namespace JsonAnswer
