#pragma once

#include <QVariantMap>

class QNetworkAccessManager;
class QNetworkReply;

// The service's list of upload servers, fetched for selectServer. The answer map is the
// request map with "success", "servers" (a list) and, on failure, "errorMessage".
class UploadServerList {
public:
    // The GET of ctx "url", or null when that is no http(s) address.
    static QNetworkReply* request(QNetworkAccessManager* nam, const QVariantMap& ctx);
    static QVariantMap invalidAddress(const QVariantMap& ctx);
    // Reads a finished reply: a JSON list of servers, or an object holding one as "servers".
    static QVariantMap read(QNetworkReply* reply, const QVariantMap& ctx);
};
