#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVariantMap>

// What the service exchanges share about their replies: the failure answer, the redirect
// rules and the end of a request whose certificate is not trusted.
class ServiceReplies {
public:
    static int statusCode(const QNetworkReply* reply);
    // {"success": false, "errorMessage", "errorCode", "statusCode"} of a failed reply.
    static QVariantMap failure(const QNetworkReply* reply);
    static QVariantMap failure(QNetworkReply::NetworkError code, const QString& message, int statusCode);

    // Checks that a redirect from the reply's request to next may be followed under the
    // network manager's redirect policy (Nam::isDowngrade, Nam::kMaxRedirects). Otherwise
    // *answer holds the failure to report.
    static bool mayFollow(const QNetworkReply* reply, const QUrl& next, int redirectsSoFar, QVariantMap* answer);
    // The request for the next leg of a redirect chain, counting the legs.
    static QNetworkRequest nextRequest(const QNetworkReply* reply, const QUrl& next);
    static int redirectCount(const QNetworkRequest& request);

    // Aborts the reply on TLS errors; it then ends through its own error path.
    static void abortOnSslErrors(QNetworkReply* reply, const char* where);
};
