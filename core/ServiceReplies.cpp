/*
 * Shared reply helpers for the service exchanges. failure() builds the answer map with the error
 * text redacted. The redirect rules are kept on the request itself: nextRequest() stores the leg
 * count in a custom request attribute, redirectCount() reads it back, and mayFollow() refuses a
 * downgrade or too long a chain.
 */
#include "ServiceReplies.h"

#include "CoreAnswers.h"
#include "CoreLogging.h"
#include "LogRedaction.h"
#include "Nam.h"

namespace {

const auto kRedirectCount = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 13);

} // namespace

int ServiceReplies::statusCode(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QVariantMap ServiceReplies::failure(QNetworkReply::NetworkError code, const QString& message, int statusCode)
{
    // The reply's error text names the URL, token included.
    return { { QStringLiteral("statusCode"), statusCode }, { QStringLiteral("success"), false },
        { QStringLiteral("errorMessage"), LogRedaction::text(message) },
        { QStringLiteral("errorCode"), static_cast<int>(code) } };
}

QVariantMap ServiceReplies::failure(const QNetworkReply* reply)
{
    return failure(reply->error(), reply->errorString(), statusCode(reply));
}

int ServiceReplies::redirectCount(const QNetworkRequest& request)
{
    // A request that never went through nextRequest() has no such attribute and reads as 0.
    return request.attribute(kRedirectCount).toInt();
}

bool ServiceReplies::mayFollow(const QNetworkReply* reply, const QUrl& next, int redirectsSoFar, QVariantMap* answer)
{
    const QUrl from = reply->request().url();
    // The downgrade check runs first, so a chain that is both too long and insecure reports
    // InsecureRedirectError.
    if (Nam::isDowngrade(from, next)) {
        qCWarning(lcCore) << "refused a redirect from HTTPS to" << LogRedaction::url(next);
        *answer = failure(QNetworkReply::InsecureRedirectError,
            CoreAnswers::CoreText::tr("Redirect from HTTPS to HTTP refused"), statusCode(reply));
        return false;
    }
    // Refuses once redirectsSoFar reaches Nam::kMaxRedirects, so a chain follows exactly that many
    // redirects.
    if (redirectsSoFar >= Nam::kMaxRedirects) {
        *answer = failure(
            QNetworkReply::TooManyRedirectsError, CoreAnswers::CoreText::tr("Too many redirects"), statusCode(reply));
        return false;
    }
    return true;
}

QNetworkRequest ServiceReplies::nextRequest(const QNetworkReply* reply, const QUrl& next)
{
    // The new request carries only the URL and the count.
    QNetworkRequest request(next);
    // The first redirect reads 0 from the original request and stores 1.
    request.setAttribute(kRedirectCount, redirectCount(reply->request()) + 1);
    return request;
}

void ServiceReplies::abortOnSslErrors(QNetworkReply* reply, const char* where)
{
    // The reply is the connection's context, so the handler goes away with the reply.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, where](const QList<QSslError>&) {
        reply->abort();
        qCDebug(lcCore) << where << "SSL Error " << LogRedaction::text(reply->errorString());
    });
}
