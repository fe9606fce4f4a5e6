/*
 * Builds a reply that is already finished with an error and never reads from the network. It
 * announces its end one event-loop turn later, through a queued call to report.
 */
#include "RefusedReply.h"

#include <QMetaObject>

RefusedReply::RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, NetworkError error,
    const QString& why, QObject* parent)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    setError(error, why);
    // Opening the device lets readers call read(), which finds nothing through readData.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setFinished(true);
    // The sender connects to the reply after it has been handed out.
    QMetaObject::invokeMethod(this, &RefusedReply::report, Qt::QueuedConnection);
}

qint64 RefusedReply::readData(char* data, qint64 maxSize)
{
    // Returning -1 marks the end of the data at the first read.
    Q_UNUSED(data)
    Q_UNUSED(maxSize)
    return -1;
}

void RefusedReply::report()
{
    // The error comes before finished, so a sender that handles only finished can already see
    // error() set.
    emit errorOccurred(error());
    emit finished();
}
