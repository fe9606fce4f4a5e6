/*
 * Runs queued download tasks as HTTP GET requests through Nam, with at most m_startLimit started
 * at once and starts spaced by a short timer. append checks the target, prepareTask normalizes the
 * task and queues it, and startNextTask takes the head, records its key in m_started and emits
 * toCreateTask or toResumeTask, which call startTransfer synchronously. Each reply carries a
 * Transfer child that owns the part file; the reply's signals judge the answer, write its body and
 * finally either follow a redirect with a new reply or reach finishTransfer, which emits
 * downloadFinished and schedules the next start. m_running maps each transfer key to its current
 * reply, so stop() can find it by task.
 */
#include "Download.h"

#include "DownloadLogging.h"
#include "LogRedaction.h"
#include "Nam.h"
#include "Transfer.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// Delay in milliseconds before each queued start, used by prepareTask and scheduleNextStart.
const int startRhythmMs = 50;

// A missing key or a non-string value gives an empty string.
QString text(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

QString cleanFilePath(const QVariantMap& task)
{
    const QString path = text(task, "filePath");
    // An empty path is returned as is; otherwise separators and "." and ".." parts are normalized,
    // e.g. "dl/./x/../f.zip" becomes "dl/f.zip", so two spellings of one target give the same
    // transfer key.
    return path.isEmpty() ? path : QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

Download::Download(QObject* parent)
    : DownloadInterface(parent)
    , m_nam(new Nam(this))
{
    // Direct connections make the emits in startNextTask run createTask or resumeTask before
    // startNextTask returns.
    connect(this, &Download::toCreateTask, this, &Download::createTask, Qt::DirectConnection);
    connect(this, &Download::toResumeTask, this, &Download::resumeTask, Qt::DirectConnection);
}

Download::~Download()
{
    // Part files stay on disk: the next request for the same target continues them.
    const QList<QNetworkReply*> replies = m_running.values();
    // The map is emptied before any reply is deleted, and each reply is disconnected first, so no
    // slot of this object runs for a reply while it goes; deleting a reply also deletes its
    // Transfer child.
    m_running.clear();
    for (QNetworkReply* reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        delete reply;
    }
}

QString Download::transferKey(const QVariantMap& task)
{
    return text(task, "url") + QLatin1Char(':') + cleanFilePath(task);
}

QFile* Download::getFileHandle(const QNetworkReply* reply) const
{
    // Null when the reply carries no Transfer child.
    Transfer* transfer = Transfer::of(reply);
    return transfer ? transfer->partFile() : nullptr;
}

void Download::append(QVariantMap task)
{
    qCDebug(lcDownload) << "Download::append()"
                        << "start" << LogRedaction::map(task);
    const QString filePath = text(task, "filePath");
    if (filePath.isEmpty()) {
        // Without a target the part file would land in whatever folder the program runs in.
        qCWarning(lcDownload) << "Download::append"
                              << "filePath is required";
        // failWithoutReply emits both downloadError and downloadFinished, so the caller hears back
        // even for this rejected task.
        failWithoutReply(task, QStringLiteral("filePath is required"));
    } else if (QFileInfo::exists(filePath)) {
        qCDebug(lcDownload).noquote() << QFileInfo(filePath).fileName() << "already exists, check policy";
        task.insert(QStringLiteral("filePath"), filePath);
        task.insert(QStringLiteral("success"), true);
        emit downloadFinished(task);
    } else {
        // taskIsNew decides later between a fresh start and a resume with a Range header.
        task.insert(QStringLiteral("taskIsNew"), !QFileInfo::exists(Transfer::partPath(filePath)));
        prepareTask(task);
    }
    qCDebug(lcDownload) << "Download::append()"
                        << "end";
}

void Download::prepareTask(QVariantMap task)
{
    const QString filePath = cleanFilePath(task);
    const QFileInfo target(filePath);
    task.insert(QStringLiteral("url"), text(task, "url"));
    task.insert(QStringLiteral("filePath"), filePath);
    task.insert(QStringLiteral("fileName"), target.fileName());
    // On the append path the target does not exist yet, so fileSize is 0 there.
    task.insert(QStringLiteral("fileSize"), target.exists() ? target.size() : qint64(0));
    // The timer is armed only when the queue was empty, so a burst of appends arms one timer;
    // further starts are chained by startNextTask and finishTransfer.
    if (m_queue.isEmpty())
        QTimer::singleShot(startRhythmMs, this, &Download::startNextTask);
    m_queue.append(task);
}

void Download::startNextTask()
{
    if (m_queue.isEmpty()) {
        qCDebug(lcDownload) << "Download::startNextTask()"
                            << "empty";
        return;
    }
    // At the limit, the next transfer that finishes starts the next task.
    if (m_started.size() >= m_startLimit)
        return;
    const QVariantMap entry = m_queue.takeFirst();
    // The key is counted before the transfer starts, so the limit check sees it at once.
    m_started.insert(transferKey(entry), true);
    // Chains starts while room remains: with the limit at 4 and six tasks queued, four start 50 ms
    // apart and the other two wait for a transfer to finish.
    if (m_started.size() < m_startLimit && !m_queue.isEmpty())
        scheduleNextStart();
    emit downloadStarted(entry);
    if (entry.value(QStringLiteral("taskIsNew")).toBool())
        emit toCreateTask(entry);
    else
        emit toResumeTask(entry);
}

void Download::scheduleNextStart()
{
    QTimer::singleShot(startRhythmMs, this, &Download::startNextTask);
}

void Download::createTask(QVariantMap task)
{
    startTransfer(task, false, 0);
}

void Download::resumeTask(QVariantMap task)
{
    qCDebug(lcDownload) << "Download::resumeTask()"
                        << "resume";
    startTransfer(task, true, 0);
}

void Download::startTransfer(const QVariantMap& task, bool resume, int redirects)
{
    const QUrl url(text(task, "url"));
    const QString filePath = text(task, "filePath");
    qCDebug(lcDownload).noquote() << "Download::createTask()"
                                  << "downloading" << LogRedaction::url(url);

    // The Transfer has no parent yet: it is deleted here by hand if the part file cannot be
    // opened, and otherwise parented to the reply below.
    auto* transfer = new Transfer(task, transferKey(task), redirects);
    QString error;
    if (!transfer->openPart(&error)) {
        qCWarning(lcDownload).noquote() << (resume ? "resumeTask: error opening file "
                                                   : "createTask: error opening file ")
                                        << filePath;
        delete transfer;
        // failWithoutReply also drops the key from m_started, which frees the start slot.
        failWithoutReply(task, error);
        return;
    }

    QNetworkRequest request(url);
    // The bytes must arrive as the server holds them: a compressed answer would not match
    // the sizes that a resumed request counts in.
    request.setRawHeader("Accept-Encoding", "identity");
    // For example a part file holding 1000 bytes sends "bytes=1000-"; a redirect always passes
    // resume as true, so the follow-up request asks for the rest as well.
    if (resume && transfer->heldAtStart() > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(transfer->heldAtStart()) + '-');
    QNetworkReply* reply = m_nam->get(request);
    reply->setProperty("ctx", task);
    reply->setProperty("filePath", filePath);
    transfer->setParent(reply);
    // After a redirect the key may come from the new url, and the newest reply is the one stored.
    m_running.insert(transfer->key(), reply);

    connect(reply, &QNetworkReply::metaDataChanged, this, &Download::onTaskMetaData);
    connect(reply, &QNetworkReply::downloadProgress, this, &Download::onTaskProgress);
    connect(reply, &QNetworkReply::readyRead, this, &Download::onTaskReadyRead);
    connect(reply, &QNetworkReply::finished, this, &Download::onTaskFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &Download::onNetworkError);
    connect(reply, &QNetworkReply::sslErrors, this, &Download::onSslErrors);
}

// Returns early for a failed transfer, an answer already judged or a redirect, whose body is never
// judged; a Refuse plan reports the problem and aborts, and the abort's own error is then not
// reported again.
bool Download::judgeAnswer(QNetworkReply* reply, Transfer* transfer)
{
    if (transfer->failed() || transfer->isJudged() || isRedirect(reply))
        return !transfer->failed();
    const AnswerPlan& plan = transfer->judge(reply);
    if (plan.kind != AnswerPlan::Refuse)
        return true;
    reportError(reply, transfer, QNetworkReply::ProtocolFailure, plan.problem);
    reply->abort();
    return false;
}

bool Download::isRedirect(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
}

void Download::onTaskMetaData()
{
    // Judging as soon as the headers arrive lets a Restart plan empty the part file before any
    // body byte is written.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (Transfer* transfer = Transfer::of(reply))
        judgeAnswer(reply, transfer);
}

void Download::onTaskReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    Transfer* transfer = Transfer::of(reply);
    // judgeAnswer runs here too, in case the data comes before metaDataChanged has been handled.
    if (!transfer || !judgeAnswer(reply, transfer))
        return;
    QString error;
    if (!transfer->takeAvailable(reply, &error)) {
        reportError(reply, transfer, QNetworkReply::UnknownContentError, error);
        reply->abort();
    }
}

void Download::onTaskProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    Transfer* transfer = Transfer::of(reply);
    // No progress is sent until a plan that writes the body is in force, and none for redirects or
    // failed transfers.
    if (!transfer || transfer->failed() || !transfer->plan().writesBody() || isRedirect(reply))
        return;
    qCDebug(lcDownload) << "Download::onTaskProgress"
                        << "bytesTotal" << bytesTotal;
    const QFileInfo target(transfer->target());
    QVariantMap progress;
    const double percent = transfer->percent(bytesReceived, bytesTotal);
    // A percent of -1 means the total is unknown, and the key is then left out.
    if (percent >= 0)
        progress.insert(QStringLiteral("percent"), percent);
    progress.insert(QStringLiteral("url"), reply->request().url().toString());
    progress.insert(QStringLiteral("filePath"), target.filePath());
    progress.insert(QStringLiteral("fileName"), target.fileName());
    qCDebug(lcDownload).nospace() << "Download::onTaskProgress "
                                  << "bytesReceived: " << bytesReceived << " bytesTotal: " << bytesTotal;
    emit downloadProgress(progress);
}

void Download::onNetworkError(QNetworkReply::NetworkError error)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    Transfer* transfer = Transfer::of(reply);
    // errorReported stops a second report, e.g. the OperationCanceledError that follows an abort
    // done after reportError.
    if (!transfer || error == QNetworkReply::NoError || transfer->errorReported())
        return;
    // A 416 for a part file that already holds the whole file is no failure.
    if (transfer->isJudged() && transfer->plan().kind == AnswerPlan::Complete)
        return;
    reportError(reply, transfer, error, reply->errorString());
}

// No SSL errors are ignored here, so the reply goes on to fail through onNetworkError and
// onTaskFinished.
void Download::onSslErrors(QList<QSslError> errors)
{
    // The errors stay in force: the transfer fails and is reported like any other failure.
    for (const QSslError& error : errors)
        qCWarning(lcDownload) << "Download::onSslErrors()" << error.errorString();
}

void Download::onTaskFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    Transfer* transfer = Transfer::of(reply);
    if (!transfer)
        return;
    // When the redirect is followed, a new reply has taken over, so this reply only needs
    // deleting.
    if (isRedirect(reply) && !transfer->failed() && followRedirect(reply, transfer)) {
        reply->deleteLater();
        return;
    }
    finishTransfer(reply, transfer);
}

bool Download::followRedirect(QNetworkReply* reply, Transfer* transfer)
{
    const QUrl first = reply->request().url();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // The new address stays on the host of the first one: only its scheme and path change.
    QUrl next = first;
    if (target.scheme().startsWith(QLatin1String("http")))
        next.setScheme(target.scheme());
    next.setPath(target.path(QUrl::FullyDecoded), QUrl::DecodedMode);
    if (Nam::isDowngrade(first, next)) {
        // The access token in the query would travel in the clear.
        reportError(reply, transfer, QNetworkReply::InsecureRedirectError,
            QStringLiteral("A redirect from a secure address to an insecure one was refused"));
        return false;
    }
    // Each followed redirect passes redirects + 1 to the new Transfer, so the count grows along
    // the chain until it reaches Nam::kMaxRedirects.
    if (transfer->redirects() >= Nam::kMaxRedirects) {
        reportError(reply, transfer, QNetworkReply::TooManyRedirectsError,
            QStringLiteral("The server redirected the download too many times"));
        return false;
    }
    QVariantMap task = transfer->task();
    task.insert(QStringLiteral("url"), next.toString());
    qCDebug(lcDownload).noquote() << "Download::CreateTask " << LogRedaction::url(first);
    // The bytes held so far stay: the body of a redirect is never written to the part file.
    transfer->closePart();
    // The old key leaves m_running before startTransfer stores the new reply under the key built
    // from the new url.
    m_running.remove(transfer->key());
    // Resume is true so that a Range request picks up after the bytes already held.
    startTransfer(task, true, transfer->redirects() + 1);
    return true;
}

void Download::finishTransfer(QNetworkReply* reply, Transfer* transfer)
{
    // Removed only while the key still points at this reply, so a newer reply for the same key is
    // left alone.
    if (m_running.value(transfer->key()) == reply)
        m_running.remove(transfer->key());
    m_started.remove(transfer->key());

    const bool complete = transfer->isJudged() && transfer->plan().kind == AnswerPlan::Complete;
    // A network error still counts as success when the plan is Complete, e.g. a 416 for a part
    // file that already holds the whole file.
    bool success = !transfer->failed() && (reply->error() == QNetworkReply::NoError || complete);
    // A reply that finished without its headers having been judged, e.g. one with an empty body,
    // is judged now.
    if (success && !transfer->isJudged())
        success = judgeAnswer(reply, transfer);
    QString problem;
    // The rename runs only after isComplete has flushed the part file and matched its size.
    if (success && !(transfer->isComplete(&problem) && transfer->moveToTarget(&problem))) {
        reportError(reply, transfer, QNetworkReply::ProtocolFailure, problem);
        success = false;
    }
    if (!success) {
        // Each failure ends with exactly one downloadError: the reply's own error is reported only
        // if nothing was reported before.
        if (!transfer->errorReported())
            reportError(reply, transfer, reply->error(), reply->errorString());
        qCDebug(lcDownload) << "Download::onTaskFinished"
                            << "not success. try to remove";
        // On any failure the part file is removed, so a later request for the same target starts
        // from the beginning.
        transfer->discard();
    }
    QVariantMap ctx = transfer->task();
    ctx.insert(QStringLiteral("success"), success);
    ctx.insert(QStringLiteral("filePath"), transfer->target());
    emit downloadFinished(ctx);
    reply->deleteLater();
    qCDebug(lcDownload) << "Download::onTaskFinished()";
    // Always scheduled, so the queue moves on whether this transfer succeeded or not.
    scheduleNextStart();
}

void Download::reportError(QNetworkReply* reply, Transfer* transfer, int code, const QString& message)
{
    // Marked failed and reported before the signal goes out, so later slots of this reply skip
    // their own reports.
    transfer->markFailed(true);
    QVariantMap ctx = transfer->task();
    ctx.insert(QStringLiteral("success"), false);
    ctx.insert(QStringLiteral("errorCode"), code);
    // Holds an invalid QVariant when the reply has no HTTP status.
    ctx.insert(QStringLiteral("statusCode"), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute));
    ctx.insert(QStringLiteral("errorMessage"), message);
    qCWarning(lcDownload).noquote() << "Download::onNetworkError()" << LogRedaction::text(message) << "for"
                                    << LogRedaction::text(text(ctx, "url"));
    emit downloadError(ctx);
}

void Download::failWithoutReply(const QVariantMap& task, const QString& message)
{
    // No transfer ever ran, but whoever asked still gets its failure and its finish notice.
    m_started.remove(transferKey(task));
    QVariantMap error = task;
    error.insert(QStringLiteral("success"), false);
    error.insert(QStringLiteral("errorCode"), QNetworkReply::UnknownContentError);
    error.insert(QStringLiteral("statusCode"), QVariant());
    error.insert(QStringLiteral("errorMessage"), message);
    emit downloadError(error);
    QVariantMap finished = task;
    finished.insert(QStringLiteral("success"), false);
    finished.insert(QStringLiteral("filePath"), text(task, "filePath"));
    emit downloadFinished(finished);
    // No finishTransfer will run for this task, so the queue is kept moving from here.
    if (!m_queue.isEmpty())
        scheduleNextStart();
}

void Download::stop(QVariantMap task)
{
    // The key is rebuilt from url and filePath, so they must match the appended task after path
    // cleaning.
    const QString key = transferKey(task);
    QNetworkReply* reply = m_running.value(key);
    if (!reply) {
        qCDebug(lcDownload) << "Download::stop()"
                            << "not running";
        return;
    }
    // Aborting reports the transfer as cancelled and removes its part file.
    reply->abort();
}
