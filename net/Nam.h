#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QSet>
#include <QSslError>
#include <QUrl>

#include <mutex>

// The network access manager of every request this client sends: it stamps each request
// with the client's User-Agent text and the "Quelto-Signature" header, by which the
// service recognises this client. A redirect from HTTPS to plain HTTP is never followed:
// neither by Qt, nor by whoever sends the new request for the target (the page's browser).
class Nam : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit Nam(QObject* parent = nullptr);

    static const QByteArray& userAgent();
    // "HEAD", "GET", "PUT", "POST", "DELETE", or "?" for any other verb.
    static QString methodName(Operation op);
    // The header value T|N|S for one request, signed with the given key.
    static QByteArray signature(
        Operation op, const QUrl& url, qint64 timeMs, const QString& nonce, const QString& signingKey);

    // The redirect policy of every request whose sender follows redirects itself (downloads,
    // the service exchanges), and of the follow-up requests refused here: a redirect from HTTPS
    // to anything else would send the request, and the access token in its address,
    // unencrypted, and a chain ends after kMaxRedirects legs.
    static constexpr int kMaxRedirects = 10;
    static bool isDowngrade(const QUrl& from, const QUrl& to);
    // Where a finished reply redirects to, resolved against its request's address; empty when
    // the reply is no redirect.
    static QUrl redirectTarget(const QNetworkReply* reply);

public slots:
    void onSslErrors(QNetworkReply* reply, QList<QSslError> errors);

protected:
    QNetworkReply* createRequest(
        Operation op, const QNetworkRequest& request, QIODevice* outgoingData = nullptr) override;

private:
    void noteInsecureRedirect(QNetworkReply* reply);
    bool takeInsecureTarget(const QUrl& url);

    std::mutex m_lock; // guards m_insecureTargets
    // Plain-HTTP targets that an HTTPS reply redirected to, not yet asked for.
    QSet<QUrl> m_insecureTargets;
};
