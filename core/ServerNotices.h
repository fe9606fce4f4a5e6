#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QVariantMap>

#include <functional>

class PackInterface;
class QNetworkAccessManager;

// The small notices posted to the service besides the packages: the sealed receipt e-mail,
// the technical-information list of an offer and the history request of a tender. Each
// request gets exactly one answer: the e-mail's on `notifyEmailSent`, the history's on
// `history`, and a failure of either on `failed` (which the controller answers as `sorted`).
// Technical information is only logged.
class ServerNotices : public QObject {
    Q_OBJECT
public:
    using PackPlugin = std::function<PackInterface*()>;
    using Text = std::function<QString()>;

    // packPlugin: where the sealing plugin comes from; when empty, the pack plugin is loaded
    // from the plugin folder on first use.
    ServerNotices(QNetworkAccessManager* nam, PackPlugin packPlugin, Text accessToken, QObject* parent = nullptr);

    void sendEmail(const QString& url, const QString& content);
    void sendInfo(const QString& url, int id, const QString& path);
    void apiHistory(const QString& url, int id);
    // The text sealed by the pack plugin, as JSON {"content", "key"}; "" without the plugin.
    QString encriptStatus(const QString& content);

    static QUrl infoEndpoint(const QUrl& url, const QString& accessToken);

    // The handlers of the posted replies (finished), each answering once.
    void onEmailSent(QNetworkReply* reply);
    void onInfoSent(QNetworkReply* reply);
    void onReqHistory(QNetworkReply* reply);
    // Only logged: a technical-information failure is not answered to the page.
    void onSendInfoNetworkError(QNetworkReply::NetworkError error);

signals:
    void notifyEmailSent(QVariantMap ctx);
    void history(QVariantMap ctx);
    void failed(QVariantMap ctx);
    // A technical-information post has ended (success or not); for observers and tests.
    void infoSent(QVariantMap ctx);

private:
    void postEmail(const QUrl& url, const QString& content, int redirects);
    void postInfo(const QUrl& url, int id, const QString& path, int redirects);
    void postHistory(const QUrl& url, int id, int redirects);
    QNetworkReply* post(const QUrl& url, const QList<QPair<QString, QByteArray>>& fields, int redirects);
    // The redirect target of a finished reply when it may be followed; for a redirect that
    // may not, *refusal holds the failure to answer.
    QUrl followableRedirect(QNetworkReply* reply, QVariantMap* refusal);
    // Ends a finished reply that is a redirect or a failure: follows the redirect through
    // repost(target, redirects so far) or emits failed(). False when the answer is to be read.
    bool redirectedOrFailed(QNetworkReply* reply, const std::function<void(const QUrl&, int)>& repost);
    PackInterface* packPlugin();

    QNetworkAccessManager* m_nam;
    PackPlugin m_packPlugin;
    PackInterface* m_plugin = nullptr;
    Text m_accessToken;
};
