#include "UploadTransfer.h"

#include "LogRedaction.h"
#include "UploadBody.h"
#include "UploadForm.h"
#include "UploadLogging.h"
#include "UploadText.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// A transfer during which no byte moves for this long is given up, so that a service that
// stops answering does not hold a transfer slot for ever.
constexpr int kIdleTimeoutMs = 120000;

// Qt leaves some errors as "Unknown error"; the common ones get a text the person can act on.
QString networkErrorText(const QNetworkReply* reply)
{
    switch (reply->error()) {
    case QNetworkReply::RemoteHostClosedError:
        return UploaderText::tr("the service closed the connection");
    case QNetworkReply::ConnectionRefusedError:
        return UploaderText::tr("the service refused the connection");
    case QNetworkReply::HostNotFoundError:
        return UploaderText::tr("the service's address was not found");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return UploaderText::tr("the service stopped answering");
    default:
        // Qt's texts can carry the address, and with it the access token.
        return LogRedaction::text(reply->errorString());
    }
}

} // namespace

UploadTransfer::UploadTransfer(QVariantMap task, QObject* parent)
    : QObject(parent)
    , m_task(std::move(task))
{
}

UploadTransfer::~UploadTransfer()
{
    abort();
}

bool UploadTransfer::isNamedBy(const QVariantMap& ctx) const
{
    const bool hasUuid = ctx.contains(QStringLiteral("uuid"));
    const bool hasDocument = ctx.contains(QStringLiteral("document"));
    if (!hasUuid && !hasDocument)
        return false;
    if (ctx.value(QStringLiteral("uuid")).toString() != m_task.value(QStringLiteral("uuid")).toString())
        return false;
    return !hasDocument
        || ctx.value(QStringLiteral("document")).toString() == m_task.value(QStringLiteral("document")).toString();
}

bool UploadTransfer::start(QNetworkAccessManager* nam, qint64 unitSize, QString* error)
{
    UploadRequest request;
    if (!UploadForm::build(m_task, &request, error))
        return false;
    auto* body = new UploadBody(request.head, request.filePath, request.tail, unitSize);
    if (!body->open(QIODevice::ReadOnly)) {
        *error = UploaderText::tr("The package file cannot be read: %1").arg(body->errorString());
        delete body;
        return false;
    }
    QNetworkRequest http(request.url);
    http.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    http.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    for (const auto& header : request.headers)
        http.setRawHeader(header.first, header.second);
    // A moved upload address is reported, not followed: the service names where packages go.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    http.setTransferTimeout(kIdleTimeoutMs);

    qCDebug(lcUpload) << "UploadTransfer::start()" << LogRedaction::url(request.url) << "bytes" << body->size();
    m_readFailure.clear();
    m_unitSize = unitSize;
    m_nextReport = unitSize;
    m_lastReport = 0;
    m_bodySize = body->size();
    m_reply = nam->post(http, body);
    body->setParent(m_reply);
    // Queued: the failure is noticed inside Qt's read call, where the reply must not end.
    connect(body, &UploadBody::readFailed, this, &UploadTransfer::onReadFailed, Qt::QueuedConnection);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &UploadTransfer::onUploadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &UploadTransfer::onReplyFinished);
    m_state = State::Running;
    return true;
}

void UploadTransfer::abort()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void UploadTransfer::onUploadProgress(qint64 sent, qint64 total)
{
    if (total <= 0 || sent <= m_lastReport)
        return;
    // One report per unit sent, and one when the last byte has gone.
    if (sent < m_nextReport && sent < total)
        return;
    m_lastReport = sent;
    m_nextReport = (sent / m_unitSize + 1) * m_unitSize;
    emit progress(sent, total);
}

void UploadTransfer::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString answer = QString::fromUtf8(reply->readAll());
    QString error;
    if (!m_readFailure.isEmpty())
        error = UploaderText::tr("The package could not be read: %1").arg(m_readFailure);
    else if (status != 0 && (status < 200 || status > 299))
        error = UploaderText::tr("The service answered with HTTP status %1").arg(status);
    else if (reply->error() != QNetworkReply::NoError)
        error = UploaderText::tr("The upload failed: %1").arg(networkErrorText(reply));
    qCDebug(lcUpload) << "UploadTransfer::onReplyFinished()"
                      << "status" << status << (error.isEmpty() ? QStringLiteral("sent") : error);
    reply->deleteLater();
    emit finished(error.isEmpty(), answer, status, error);
}

void UploadTransfer::onReadFailed(const QString& reason)
{
    if (!m_reply)
        return;
    m_readFailure = reason;
    m_reply->abort();
}
