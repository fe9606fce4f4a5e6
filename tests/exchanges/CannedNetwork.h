/*
 * A network manager that answers each request from a table keyed by URL without its query, and
 * records every URL it is asked for. Each reply carries only a status code and, if one was set, a
 * redirect target. Its body is empty, and it reports finished on the next turn of the event loop.
 * A URL with no entry gets a default Answer, which is status 200 with no redirect.
 */
#pragma once

#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

// A network manager that answers from a table instead of the wire: for the addresses a
// loopback service cannot take, such as an HTTPS service that redirects to plain HTTP.
class CannedNetwork : public QNetworkAccessManager {
public:
    struct Answer {
        int status = 200;
        QUrl location;
    };

    // The key drops the query, so a request to the same address with an access_token appended
    // still matches. Setting the same URL again replaces the earlier answer.
    void setAnswer(const QUrl& url, const Answer& answer) { m_answers.insert(url.toString(QUrl::RemoveQuery), answer); }
    QList<QUrl> requested() const { return m_requested; }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice*) override
    {
        // The full URL is recorded, query included. A count of one here shows that a redirect was
        // not followed.
        m_requested.append(request.url());
        return new Reply(op, request, m_answers.value(request.url().toString(QUrl::RemoveQuery)), this);
    }

private:
    class Reply : public QNetworkReply {
    public:
        Reply(Operation op, const QNetworkRequest& request, const Answer& answer, QObject* parent)
            : QNetworkReply(parent)
        {
            setRequest(request);
            setUrl(request.url());
            setOperation(op);
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, answer.status);
            // Without a valid location the reply is a plain status, and no redirect is reported.
            if (answer.location.isValid())
                setAttribute(QNetworkRequest::RedirectionTargetAttribute, answer.location);
            open(QIODevice::ReadOnly);
            // Finishing is deferred so that the caller who gets the reply from createRequest can
            // connect to finished() before it fires.
            QTimer::singleShot(0, this, [this] {
                setFinished(true);
                emit finished();
            });
        }
        void abort() override { }
        qint64 bytesAvailable() const override { return 0; }
        bool isSequential() const override { return true; }

    protected:
        qint64 readData(char*, qint64) override { return -1; }
    };

    QMap<QString, Answer> m_answers;
    QList<QUrl> m_requested;
};
