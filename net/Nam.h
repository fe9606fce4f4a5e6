#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QSslError>

// The network access manager of every request this client sends: it stamps each request
// with the client's User-Agent text and the "Quelto-Signature" header, by which the
// service recognises this client.
class Nam : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit Nam(QObject* parent = nullptr);

    static const QByteArray& userAgent();
    // "HEAD", "GET", "PUT", "POST", "DELETE", or "?" for any other verb.
    static QString methodName(Operation op);
    // The header value T|N|S for one request, signed with the given key.
    static QByteArray signature(Operation op, const QUrl& url, qint64 timeMs, const QString& nonce,
                                const QString& signingKey);

public slots:
    void onSslErrors(QNetworkReply* reply, QList<QSslError> errors);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData = nullptr) override;
};
