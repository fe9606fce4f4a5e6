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
