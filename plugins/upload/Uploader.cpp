/*
 * Keeps a queue of upload transfers and starts at most kMaxRunning of them at a time. append
 * either opens a new transfer, resumes a paused one, or refuses a duplicate. stop pauses or
 * cancels every transfer the map names. Each transfer is listed in m_open from append until
 * finish; it is also listed in m_waiting while it waits for a slot. Starts and the answers they
 * cause are always deferred to the event loop through schedule. Every path that frees a slot
 * (finish, pause) calls schedule again.
 */
#include "Uploader.h"

#include "LogRedaction.h"
#include "Nam.h"
#include "UploadLogging.h"
#include "UploadServerList.h"
#include "UploadText.h"
#include "UploadTransfer.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

Uploader::Uploader(QObject* parent)
    : UploadInterface(parent)
    , m_nam(new Nam(this))
{
}

Uploader::~Uploader()
{
    // Before the network manager goes: each transfer drops its request under way.
    m_waiting.clear();
    // Each transfer's destructor aborts its reply after disconnecting it, so no finished signal or
    // result map is emitted while the plugin is torn down.
    qDeleteAll(m_open);
    m_open.clear();
}

int Uploader::activeCount() const
{
    // Only Running counts, so queued and paused transfers never hold one of the two slots.
    return static_cast<int>(std::count_if(m_open.cbegin(), m_open.cend(),
        [](const UploadTransfer* t) { return t->state() == UploadTransfer::State::Running; }));
}

void Uploader::setUnitSize(int bytes)
{
    // m_unitSize divides the sent byte count in UploadTransfer's progress handler, so zero or a
    // negative size is kept out.
    if (bytes <= 0) {
        qCWarning(lcUpload) << "Uploader::setUnitSize()"
                            << "ignored" << bytes;
        return;
    }
    m_unitSize = bytes;
}

void Uploader::append(QVariantMap task)
{
    qCDebug(lcUpload) << "Uploader::append()" << LogRedaction::map(task);
    if (UploadTransfer* open = findOpen(task)) {
        if (task.value(QStringLiteral("forced")).toBool()) {
            // A forced append of an open package takes the new map and restarts it only if it was
            // paused. It never opens a second transfer.
            resume(open, task);
            return;
        }
        // The same package of the same request is already open: a second transfer would end
        // the request's count twice.
        task.insert(QStringLiteral("errorMessage"), UploaderText::tr("This package is already being uploaded"));
        // The duplicate map gets only uploadError; the open transfer carries on and later reports
        // its own outcome.
        emit uploadError(task);
        return;
    }
    auto* transfer = new UploadTransfer(task, this);
    connect(transfer, &UploadTransfer::progress, this,
        [this, transfer](qint64 sent, qint64 total) { onProgress(transfer, sent, total); });
    connect(transfer, &UploadTransfer::finished, this,
        [this, transfer](bool success, const QString& reply, int httpStatus, const QString& errorMessage) {
            // The map is read when the transfer ends, so a map replaced by resume is the one
            // reported.
            QVariantMap result = transfer->task();
            result.insert(QStringLiteral("success"), success);
            result.insert(QStringLiteral("reply"), reply);
            result.insert(QStringLiteral("httpStatus"), httpStatus);
            if (!success)
                result.insert(QStringLiteral("errorMessage"), errorMessage);
            finish(transfer, result);
        });
    m_open.append(transfer);
    m_waiting.append(transfer);
    schedule();
}

void Uploader::stop(QVariantMap task)
{
    const bool cancelling = task.value(QStringLiteral("cancel")).toBool();
    qCDebug(lcUpload) << "Uploader::stop()" << (cancelling ? "cancel" : "pause") << LogRedaction::map(task);
    // Copied because cancel reaches finish, which removes entries from m_open during the loop.
    const QList<UploadTransfer*> open = m_open;
    bool found = false;
    for (UploadTransfer* transfer : open) {
        // A map with a "uuid" and no "document" matches every package of that request, so one stop
        // can pause or cancel several transfers.
        if (!transfer->isNamedBy(task))
            continue;
        found = true;
        if (cancelling)
            cancel(transfer);
        else
            pause(transfer);
    }
    if (!found)
        qCDebug(lcUpload) << "Uploader::stop()"
                          << "no open upload";
}

void Uploader::selectServer(QVariantMap ctx)
{
    qCDebug(lcUpload) << "Uploader::selectServer()" << LogRedaction::map(ctx);
    QNetworkReply* reply = UploadServerList::request(m_nam, ctx);
    if (!reply) {
        // Deferred like schedule, so even a bad address is answered only after selectServer has
        // returned.
        QTimer::singleShot(0, this, [this, ctx] { emit listServerRetrieved(UploadServerList::invalidAddress(ctx)); });
        return;
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, ctx] { onServerList(reply, ctx); });
}

void Uploader::onServerList(QNetworkReply* reply, QVariantMap ctx)
{
    const QVariantMap result = UploadServerList::read(reply, ctx);
    reply->deleteLater();
    // A failed fetch is still reported, but servers() keeps the last list that succeeded.
    if (result.value(QStringLiteral("success")).toBool())
        m_servers = result;
    emit listServerRetrieved(result);
}

UploadTransfer* Uploader::findOpen(const QVariantMap& task) const
{
    // A task without a package names nothing open; it fails when its turn comes.
    if (task.value(QStringLiteral("document")).toString().isEmpty())
        return nullptr;
    // Both keys are set so that isNamedBy compares the package as well as the request.
    QVariantMap name;
    name.insert(QStringLiteral("uuid"), task.value(QStringLiteral("uuid")));
    name.insert(QStringLiteral("document"), task.value(QStringLiteral("document")));
    for (UploadTransfer* transfer : m_open) {
        if (transfer->isNamedBy(name))
            return transfer;
    }
    return nullptr;
}

void Uploader::resume(UploadTransfer* transfer, const QVariantMap& task)
{
    // The resumed map replaces the old one: it may carry a fresh address or token.
    transfer->setTask(task);
    // A queued transfer will start with the new map. A running one keeps sending the request it
    // built at start; only later reports carry the new map.
    if (transfer->state() != UploadTransfer::State::Paused) {
        qCDebug(lcUpload) << "Uploader::append()"
                          << "already under way";
        return;
    }
    transfer->setState(UploadTransfer::State::Queued);
    m_waiting.append(transfer);
    schedule();
}

void Uploader::pause(UploadTransfer* transfer)
{
    if (transfer->state() == UploadTransfer::State::Paused)
        return;
    // abort disconnects the reply before aborting it, so the transfer emits no finished for the
    // pause.
    transfer->abort();
    transfer->setState(UploadTransfer::State::Paused);
    // Taken out of the waiting list so that a paused transfer is never started by startWaiting.
    m_waiting.removeAll(transfer);
    QVariantMap stopped = transfer->task();
    stopped.insert(QStringLiteral("paused"), true);
    emit uploadStopped(stopped);
    schedule();
}

void Uploader::cancel(UploadTransfer* transfer)
{
    // Works for queued, running and paused transfers alike; the cancelled flag makes finish skip
    // uploadError.
    transfer->abort();
    QVariantMap result = transfer->task();
    result.insert(QStringLiteral("success"), false);
    result.insert(QStringLiteral("cancelled"), true);
    result.insert(QStringLiteral("reply"), QString());
    result.insert(QStringLiteral("httpStatus"), 0);
    result.insert(QStringLiteral("errorMessage"), UploaderText::tr("The upload was cancelled"));
    finish(transfer, result);
}

void Uploader::schedule()
{
    // Starting from the event loop keeps every signal out of the caller's own call, so a
    // caller never sees an answer before append() has returned.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &Uploader::startWaiting);
}

void Uploader::startWaiting()
{
    // Cleared first, so that a schedule call made while this loop runs (finish always makes one)
    // queues a further pass.
    m_scheduled = false;
    while (activeCount() < kMaxRunning && !m_waiting.isEmpty()) {
        UploadTransfer* transfer = m_waiting.takeFirst();
        QString error;
        // A task that cannot be built or opened ends at once and does not use a slot, so the loop
        // moves on to the next waiting one.
        if (!transfer->start(m_nam, m_unitSize, &error)) {
            QVariantMap result = transfer->task();
            result.insert(QStringLiteral("success"), false);
            result.insert(QStringLiteral("reply"), QString());
            result.insert(QStringLiteral("httpStatus"), 0);
            result.insert(QStringLiteral("errorMessage"), error);
            finish(transfer, result);
            continue;
        }
        QVariantMap started = transfer->task();
        started.insert(QStringLiteral("bytesTotal"), transfer->bodySize());
        emit uploadStarted(started);
    }
}

void Uploader::onProgress(UploadTransfer* transfer, qint64 sent, qint64 total)
{
    QVariantMap progress = transfer->task();
    progress.insert(QStringLiteral("bytesSent"), sent);
    progress.insert(QStringLiteral("bytesTotal"), total);
    // UploadTransfer only reports when total is positive, so this never divides by zero; 3145728
    // of 10485760 bytes gives 30.
    progress.insert(QStringLiteral("percent"), static_cast<int>(sent * 100 / total));
    emit uploadProgress(progress);
}

void Uploader::finish(UploadTransfer* transfer, QVariantMap result)
{
    m_open.removeAll(transfer);
    m_waiting.removeAll(transfer);
    // Deferred, since finish is often reached from inside the transfer's own finished signal.
    transfer->deleteLater();
    qCDebug(lcUpload) << "Uploader::finish()" << LogRedaction::map(result);
    const bool success = result.value(QStringLiteral("success")).toBool();
    // uploadError always comes before uploadFinished, and is left out for a cancel.
    if (!success && !result.value(QStringLiteral("cancelled")).toBool())
        emit uploadError(result);
    emit uploadFinished(result);
    schedule();
}
