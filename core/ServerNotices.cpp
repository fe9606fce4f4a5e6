/*
 * Posts three notices to the service as multipart forms through the shared network manager: a
 * receipt e-mail sealed first by the pack plugin, a technical-information list, and a history
 * request. Each post stores its redirect count, plus the values needed to send it again, as
 * properties of the reply. The finished handler schedules the reply's deletion. It then either
 * follows an allowed redirect by posting anew with the count raised by one, or emits one outcome.
 * The pack plugin is looked up on first need and cached in m_plugin.
 */
#include "ServerNotices.h"

#include "CoreAnswers.h"
#include "CoreLogging.h"
#include "LogRedaction.h"
#include "Nam.h"
#include "PackInterface.h"
#include "ServiceForms.h"
#include "ServiceReplies.h"
#include "ServiceUrls.h"
#include "Utils.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrlQuery>

namespace {

const char kContent[] = "content";
const char kPath[] = "path";
const char kId[] = "id";
const char kRedirects[] = "redirects";

} // namespace

ServerNotices::ServerNotices(QNetworkAccessManager* nam, PackPlugin packPlugin, Text accessToken, QObject* parent)
    : QObject(parent)
    , m_nam(nam)
    , m_packPlugin(std::move(packPlugin))
    , m_accessToken(std::move(accessToken))
{
}

QUrl ServerNotices::infoEndpoint(const QUrl& url, const QString& accessToken)
{
    // The access token is percent-encoded before it goes into the query, so reserved characters in
    // it reach the service encoded.
    QUrl endpoint(ServiceUrls::folderOf(url) + QStringLiteral("/submit_info_teknis"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(accessToken)));
    endpoint.setQuery(query);
    return endpoint;
}

QNetworkReply* ServerNotices::post(const QUrl& url, const QList<QPair<QString, QByteArray>>& fields, int redirects)
{
    QHttpMultiPart* form = ServiceForms::form(fields);
    QNetworkReply* reply = m_nam->post(QNetworkRequest(url), form);
    // Parenting the form to the reply keeps it alive while Qt sends it and deletes it together
    // with the reply.
    form->setParent(reply);
    // The count travels with the reply, so the finished handler can pass the count plus one to the
    // next post.
    reply->setProperty(kRedirects, redirects);
    ServiceReplies::abortOnSslErrors(reply, "Core::onSslErrors()");
    return reply;
}

QUrl ServerNotices::followableRedirect(QNetworkReply* reply, QVariantMap* refusal)
{
    const QUrl target = Nam::redirectTarget(reply);
    // A reply without a redirect target, or one that ended in a network error, is not followed;
    // the error is left to the caller.
    if (target.isEmpty() || reply->error() != QNetworkReply::NoError)
        return QUrl();
    if (!ServiceReplies::mayFollow(reply, target, reply->property(kRedirects).toInt(), refusal))
        return QUrl();
    return target;
}

bool ServerNotices::redirectedOrFailed(QNetworkReply* reply, const std::function<void(const QUrl&, int)>& repost)
{
    QVariantMap refusal;
    const QUrl target = followableRedirect(reply, &refusal);
    // Order matters: a refused redirect is reported before the reply's own error. A followed
    // redirect ends this reply without any signal, so the reposted request answers instead.
    if (!refusal.isEmpty()) {
        emit failed(refusal);
        return true;
    }
    if (!target.isEmpty()) {
        repost(target, reply->property(kRedirects).toInt() + 1);
        return true;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcCore) << "Core::onEnvelopeSortNetworkError()" << reply->error();
        emit failed(ServiceReplies::failure(reply));
        return true;
    }
    return false;
}

PackInterface* ServerNotices::packPlugin()
{
    // m_plugin stays null when loading fails, so each later call tries again rather than
    // remembering the failure.
    if (m_plugin)
        return m_plugin;
    // An injected factory takes the place of loading from the plugin folder.
    if (m_packPlugin) {
        m_plugin = m_packPlugin();
    } else {
        QObject* object = Utils::loadPlugin(PluginKind::Pack);
        m_plugin = qobject_cast<PackInterface*>(object);
        qCDebug(lcCore) << "pack -->" << object << " -- " << (m_plugin == nullptr);
    }
    return m_plugin;
}

// ---- receipt e-mail -------------------------------------------------------------------

void ServerNotices::sendEmail(const QString& url, const QString& content)
{
    postEmail(QUrl(url), content, 0);
}

void ServerNotices::postEmail(const QUrl& url, const QString& content, int redirects)
{
    qCDebug(lcCore) << "SENDING EMAIL VIA: " << LogRedaction::url(url);
    PackInterface* plugin = packPlugin();
    // Without a plugin the map stays empty and takes the same failure path as a sealing that
    // returned nothing; only the message tells the two apart.
    const QVariantMap sealed = plugin ? plugin->encryptContent(content) : QVariantMap();
    if (sealed.isEmpty()) {
        // Nothing unsealed or empty goes out in place of the receipt.
        emit failed(ServiceReplies::failure(QNetworkReply::UnknownNetworkError,
            plugin ? CoreAnswers::CoreText::tr("The receipt e-mail could not be sealed")
                   : CoreAnswers::CoreText::tr("The pack plugin cannot be loaded"),
            0));
        return;
    }
    QNetworkReply* reply = post(url,
        ServiceForms::emailFields(
            sealed.value(QStringLiteral("content")).toString(), sealed.value(QStringLiteral("key")).toString()),
        redirects);
    // The original text, not the sealed one, is kept on the reply, so a followed redirect goes
    // back through postEmail and seals it again.
    reply->setProperty(kContent, content);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onEmailSent(reply); });
}

void ServerNotices::onEmailSent(QNetworkReply* reply)
{
    // Deletion is only scheduled, so the reply can still be read below; scheduling it first frees
    // the reply on every return path.
    reply->deleteLater();
    const int status = ServiceReplies::statusCode(reply);
    qCDebug(lcCore) << status << LogRedaction::url(reply->request().url()) << "Email sent with" << status;
    const QString content = reply->property(kContent).toString();
    if (redirectedOrFailed(
            reply, [this, content](const QUrl& target, int redirects) { postEmail(target, content, redirects); }))
        return;
    emit notifyEmailSent(
        { { QStringLiteral("code"), status }, { QStringLiteral("body"), QString::fromUtf8(reply->readAll()) } });
}

// ---- technical information ------------------------------------------------------------

void ServerNotices::sendInfo(const QString& url, int id, const QString& path)
{
    postInfo(QUrl(url), id, path, 0);
}

void ServerNotices::postInfo(const QUrl& url, int id, const QString& path, int redirects)
{
    qCDebug(lcCore) << "SEND INFO" << LogRedaction::url(url) << id << path;
    // Without an access-token source, access_token is sent with an empty value.
    const QUrl endpoint = infoEndpoint(url, m_accessToken ? m_accessToken() : QString());
    const QString serialized = ServiceForms::technicalInformationJson(path);
    QNetworkReply* reply = post(endpoint, ServiceForms::infoFields(id, serialized), redirects);
    reply->setProperty("serialized", serialized);
    reply->setProperty(kPath, path);
    reply->setProperty(kId, id);
    qCDebug(lcCore) << "Reply Result buffer " << reply->readBufferSize();
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onInfoSent(reply); });
    // This handler only logs; the finished handler still runs and reports the failure.
    connect(reply, &QNetworkReply::errorOccurred, this, &ServerNotices::onSendInfoNetworkError);
}

void ServerNotices::onInfoSent(QNetworkReply* reply)
{
    reply->deleteLater();
    const int status = ServiceReplies::statusCode(reply);
    qCDebug(lcCore) << status << LogRedaction::url(reply->request().url()) << "Info sent with" << status;
    QVariantMap refusal;
    const QUrl target = followableRedirect(reply, &refusal);
    // Unlike the other handlers, this one does not use redirectedOrFailed. Apart from a followed
    // redirect it always emits infoSent, choosing a refused redirect first, then a network error,
    // then success with the status code.
    if (!target.isEmpty()) {
        postInfo(target, reply->property(kId).toInt(), reply->property(kPath).toString(),
            reply->property(kRedirects).toInt() + 1);
        return;
    }
    QVariantMap outcome = refusal;
    if (outcome.isEmpty() && reply->error() != QNetworkReply::NoError) {
        outcome = ServiceReplies::failure(reply);
    } else if (outcome.isEmpty()) {
        qCDebug(lcCore) << "SENT!";
        outcome = { { QStringLiteral("success"), true }, { QStringLiteral("statusCode"), status } };
    }
    emit infoSent(outcome);
}

void ServerNotices::onSendInfoNetworkError(QNetworkReply::NetworkError error)
{
    qCDebug(lcCore) << "Network error " << error;
}

// ---- history --------------------------------------------------------------------------

void ServerNotices::apiHistory(const QString& url, int id)
{
    postHistory(QUrl(url), id, 0);
}

void ServerNotices::postHistory(const QUrl& url, int id, int redirects)
{
    qCDebug(lcCore) << "REQ HISTORY" << LogRedaction::url(url) << id;
    QNetworkReply* reply = post(url, ServiceForms::historyFields(id), redirects);
    qCDebug(lcCore) << "REQUEST URL: " << LogRedaction::url(url);
    reply->setProperty(kId, id);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReqHistory(reply); });
}

void ServerNotices::onReqHistory(QNetworkReply* reply)
{
    reply->deleteLater();
    const int status = ServiceReplies::statusCode(reply);
    const int id = reply->property(kId).toInt();
    if (redirectedOrFailed(
            reply, [this, id](const QUrl& target, int redirects) { postHistory(target, id, redirects); }))
        return;
    // The body is passed on as raw text; nothing here parses it.
    const QByteArray body = reply->readAll();
    qCDebug(lcCore) << "Core::onReqHistory()" << body.size() << "bytes";
    const QVariantMap answer { { QStringLiteral("statusCode"), status }, { QStringLiteral("success"), true },
        { QStringLiteral("rawData"), QString::fromUtf8(body) } };
    qCDebug(lcCore) << "REQ HISTORY RETURN!" << status;
    emit history(answer);
}

// ---- sealing a short text -------------------------------------------------------------

QString ServerNotices::encriptStatus(const QString& content)
{
    PackInterface* plugin = packPlugin();
    if (!plugin)
        return QString();
    // An empty result from the plugin serializes as "{}", not "".
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(plugin->encryptContent(content))).toJson(QJsonDocument::Compact));
}
