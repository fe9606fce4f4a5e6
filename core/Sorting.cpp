/*
 * Runs envelope sorting in two legs. onEnvelopeSort starts a SortingTask on the global thread
 * pool. Its outcome comes back queued to this object's thread, then goes to
 * serializeObjectForSorting on success or ends as a failed sorted answer. The page then posts the
 * payload through onEnvelopeSortApply. A redirect re-posts it through sortApply, and the final
 * reply ends in answer(), which drops the task and emits sorted.
 */
#include "Sorting.h"

#include "CoreLogging.h"
#include "LogRedaction.h"
#include "ServiceForms.h"
#include "ServiceReplies.h"
#include "SortingTask.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QThreadPool>

namespace {

const QString kSortingName = QStringLiteral("sorting");
const char kSerialized[] = "serialized";

} // namespace

Sorting::Sorting(QNetworkAccessManager* nam, std::function<QString()> workspace, QObject* parent)
    : QObject(parent)
    , m_nam(nam)
    , m_workspace(std::move(workspace))
{
}

Sorting::~Sorting()
{
    // A collecting worker delivers to this object.
    if (m_running.load() > 0)
        QThreadPool::globalInstance()->waitForDone();
}

void Sorting::onEnvelopeSort(const QVariantMap& ctx)
{
    qCDebug(lcCore) << "Core::onEnvelopeSort()"
                    << "start";
    auto deliver = [this](const QVariantMap& outcome) {
        // Queued onto this object's thread, so the count and the signals are handled there and not
        // on the pool thread.
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                // Decremented before handling, so isCollecting() is already false in the slots
                // that react to the outcome.
                m_running.fetch_sub(1);
                if (outcome.value(QStringLiteral("success")).toBool())
                    serializeObjectForSortingExec(outcome);
                else
                    sortApplyExec(outcome);
            },
            Qt::QueuedConnection);
    };
    // The task gets the workspace read now, on this thread, not from the pool thread.
    auto task = QSharedPointer<SortingTask>::create(ctx, m_workspace(), deliver);
    // A new sort replaces the previous task under the same key; the earlier worker still holds its
    // own share.
    m_sortingTasks.insert(kSortingName, task);
    // Counted before start(), so the queued decrement can never run ahead of the increment.
    m_running.fetch_add(1);
    QThreadPool::globalInstance()->start(QRunnable::create([task] { task->run(); }));
    qCDebug(lcCore) << "Core::onEnvelopeSort()"
                    << "end";
}

void Sorting::serializeObjectForSortingExec(const QVariantMap& ctx)
{
    emit serializeObjectForSorting(ctx);
}

void Sorting::sortApplyExec(const QVariantMap& ctx)
{
    if (ctx.value(QStringLiteral("success")).toBool()) {
        qCDebug(lcCore) << "Core::sortApplyExec";
        emit sortApply(
            QNetworkRequest(ctx.value(QStringLiteral("url")).toUrl()), ctx.value(QStringLiteral("payload")).toString());
        return;
    }
    emit sorted(ctx);
    qCDebug(lcCore) << "Core::sortApplyExec"
                    << "failed";
}

void Sorting::onEnvelopeSortApply(const QNetworkRequest& request, const QString& serialized)
{
    qCDebug(lcCore) << "Core::onEnvelopeSortApply"
                    << "start";
    qCDebug(lcCore).noquote() << "PAYLOAD  TO BE SENT" << serialized;
    QHttpMultiPart* form = ServiceForms::form(ServiceForms::sortFields(serialized));
    QNetworkReply* reply = m_nam->post(request, form);
    // The form is created without a parent and then owned by the reply, so it lives exactly as
    // long as the post.
    form->setParent(reply);
    qCDebug(lcCore) << "REQUEST URL: " << LogRedaction::url(request.url());
    // Kept on the reply so a redirect can post the same payload again.
    reply->setProperty(kSerialized, serialized);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onEnvelopeSorted(reply); });
    connect(reply, &QNetworkReply::errorOccurred, this,
        [this, reply](QNetworkReply::NetworkError error) { onEnvelopeSortNetworkError(reply, error); });
    ServiceReplies::abortOnSslErrors(reply, "Core::onEnvelopeSortApply()");
}

QUrl Sorting::redirectedUrl(const QUrl& sent, const QUrl& target)
{
    // The post goes again to the host it was sent to (with its token), on the target's
    // scheme and path.
    QUrl next = sent;
    // Only a target scheme starting with "http" is taken; anything else keeps the sent scheme.
    if (target.scheme().startsWith(QLatin1String("http")))
        next.setScheme(target.scheme());
    next.setPath(target.path(QUrl::FullyDecoded), QUrl::DecodedMode);
    return next;
}

void Sorting::onEnvelopeSorted(QNetworkReply* reply)
{
    // Scheduled first so every return below frees the reply; it stays usable until control returns
    // to the event loop.
    reply->deleteLater();
    const int status = ServiceReplies::statusCode(reply);
    const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    qCDebug(lcCore) << "Core::onEnvelopeSorted()"
                    << "start";
    qCDebug(lcCore) << "Core::onEnvelopeSorted()->StatusCode " << status;

    // A redirect target on an errored reply is not followed; the error branch answers instead.
    if (location.isValid() && reply->error() == QNetworkReply::NoError) {
        qCDebug(lcCore) << "Core::onEnvelopeSorted()"
                        << "redirect";
        const QUrl next = redirectedUrl(reply->request().url(), location.toUrl());
        QVariantMap refusal;
        // The count comes from the reply's own request, which nextRequest() stamped on earlier
        // legs.
        if (!ServiceReplies::mayFollow(reply, next, ServiceReplies::redirectCount(reply->request()), &refusal)) {
            answer(refusal);
            return;
        }
        // The redirect leg gives no answer yet; the answer comes from the re-posted reply.
        emit sortApply(ServiceReplies::nextRequest(reply, next), reply->property(kSerialized).toString());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcCore) << "Core::onEnvelopeSorted()" << LogRedaction::text(reply->errorString()) << status;
        answer(ServiceReplies::failure(reply));
        return;
    }
    qCDebug(lcCore) << "Core::onEnvelopeSorted()"
                    << "end";
    // The body is returned as UTF-8 text, not parsed.
    answer({ { QStringLiteral("statusCode"), status }, { QStringLiteral("success"), true },
        { QStringLiteral("rawData"), QString::fromUtf8(reply->readAll()) } });
}

// Only logged: the reply's finished() follows and carries the one answer of the request.
void Sorting::onEnvelopeSortNetworkError(QNetworkReply* reply, QNetworkReply::NetworkError error)
{
    qCDebug(lcCore) << "Core::onEnvelopeSortNetworkError()" << error << ServiceReplies::statusCode(reply);
}

void Sorting::answer(const QVariantMap& answer)
{
    // The worker, if still running, keeps its own share of the task.
    m_sortingTasks.remove(kSortingName);
    emit sorted(answer);
}
