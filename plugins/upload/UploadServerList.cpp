/*
 * Fetches a list of upload servers over HTTP or HTTPS and turns the reply into the request's
 * context map, with "success", "servers" and, on failure, "errorMessage". request starts the GET
 * and returns its reply, or null for an address that is not http or https with a host. read then
 * interprets the finished reply. Every result keeps the caller's own context entries.
 */
#include "UploadServerList.h"

#include "LogRedaction.h"
#include "UploadLogging.h"
#include "UploadText.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int kTimeoutMs = 30000;

// A failure always carries an empty servers list, so readers need not check whether it is present.
QVariantMap failed(QVariantMap ctx, const QString& message)
{
    ctx.insert(QStringLiteral("success"), false);
    ctx.insert(QStringLiteral("servers"), QVariantList());
    ctx.insert(QStringLiteral("errorMessage"), message);
    return ctx;
}

} // namespace

QNetworkReply* UploadServerList::request(QNetworkAccessManager* nam, const QVariantMap& ctx)
{
    const QUrl url = ctx.value(QStringLiteral("url")).toUrl();
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return nullptr;
    QNetworkRequest request(url);
    // The whole transfer is cut off after 30 seconds, and redirects from https to http are not
    // followed.
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return nam->get(request);
}

QVariantMap UploadServerList::invalidAddress(const QVariantMap& ctx)
{
    return failed(ctx, UploaderText::tr("The server list address is not valid"));
}

QVariantMap UploadServerList::read(QNetworkReply* reply, const QVariantMap& ctx)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A network error or any status outside 200–299 fails. The error text passes through
    // LogRedaction both in the log line and in the message.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        qCWarning(lcUpload) << "Uploader::selectServer()"
                            << "failed" << status << LogRedaction::text(reply->errorString());
        return failed(ctx,
            UploaderText::tr("The server list could not be fetched: %1").arg(LogRedaction::text(reply->errorString())));
    }
    // The body may be the list itself or an object holding it under "servers". JSON that does not
    // parse ends in the same failure as a wrong shape.
    const QVariant answer = QJsonDocument::fromJson(reply->readAll()).toVariant();
    QVariant servers = answer;
    if (answer.userType() == QMetaType::QVariantMap)
        servers = answer.toMap().value(QStringLiteral("servers"));
    if (servers.userType() != QMetaType::QVariantList)
        return failed(ctx, UploaderText::tr("The server list could not be read"));
    // On success the context is copied and the list is added as parsed; its entries are not
    // checked.
    QVariantMap result = ctx;
    result.insert(QStringLiteral("success"), true);
    result.insert(QStringLiteral("servers"), servers);
    return result;
}
