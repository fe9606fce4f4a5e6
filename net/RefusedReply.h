#pragma once

#include <QNetworkReply>

// The answer to a request the client will not send: it never touches the network and
// ends, on the next turn of the event loop, with the given error.
class RefusedReply : public QNetworkReply {
    Q_OBJECT
public:
    RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, NetworkError error,
        const QString& why, QObject* parent);

    void abort() override { }
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void report();
};
