// The facade of the service exchanges: sorting (Sorting), receipts (Receipts) and the
// server notices (ServerNotices). Core only builds the areas, connects them and forwards.
#include "Core.h"

#include "Nam.h"
#include "PackInterface.h"
#include "Receipts.h"
#include "ServerNotices.h"
#include "SessionContext.h"
#include "Sorting.h"
#include "SortingTask.h"

#include <QNetworkReply>

namespace {

const QString kDefaultSentDate = QStringLiteral("Jumat, 01-01-1970");

} // namespace

// Must run before the forwarding methods below, which use m_sorting, m_notices and m_receipts
// without a null check; m_notices is built first because Receipts is given it.
void Core::makeExchanges()
{
    // The areas read the workspace and the token from the session, never from Core.
    SessionContext* context = m_context;
    // The lambda captures the context pointer, not a copy of the path, so each call reads the
    // workspace as it is at that moment, for example after another user logs in.
    const auto workspace = [context] { return context->userWorkspace(); };
    m_sorting = new Sorting(m_nam, workspace, this);
    m_notices = new ServerNotices(
        m_nam, ServerNotices::PackPlugin(), [context] { return context->accessToken(); }, this);
    m_receipts = new Receipts(m_notices, workspace, this);

    // Direct connections run the slot in the emitting thread before emit returns, whatever thread
    // the receiver lives in.
    connect(this, &Core::sort, this, &Core::onEnvelopeSort, Qt::DirectConnection);
    connect(this, &Core::sortApply, this, &Core::onEnvelopeSortApply, Qt::DirectConnection);
    // Sorting's sortApply is re-emitted as Core::sortApply, and the connection above hands it
    // straight back to m_sorting through onEnvelopeSortApply.
    connect(m_sorting, &Sorting::sortApply, this, &Core::sortApply);
    connect(m_sorting, &Sorting::serializeObjectForSorting, this, &Core::serializeObjectForSorting);
    connect(m_sorting, &Sorting::sorted, this, &Core::sorted);
    connect(m_receipts, &Receipts::receiptCreated, this, &Core::receiptCreated);
    connect(m_notices, &ServerNotices::notifyEmailSent, this, &Core::notifyEmailSent);
    connect(m_notices, &ServerNotices::history, this, &Core::history);
    // A failed e-mail or history request is answered the way a failed sort is.
    connect(m_notices, &ServerNotices::failed, this, &Core::sorted);
}

QMap<QString, QSharedPointer<SortingTask>> Core::sortingTasks() const
{
    // The map is returned by value, so the caller gets a copy whose shared pointers still point at
    // the same tasks.
    return m_sorting->sortingTasks();
}

// ---- sorting ------------------------------------------------------------------------------

void Core::onEnvelopeSort(QVariantMap ctx)
{
    m_sorting->onEnvelopeSort(ctx);
}

void Core::serializeObjectForSortingExec(QVariantMap ctx)
{
    m_sorting->serializeObjectForSortingExec(ctx);
}

void Core::sortApplyExec(QVariantMap ctx)
{
    m_sorting->sortApplyExec(ctx);
}

void Core::onEnvelopeSortApply(QNetworkRequest request, QString serialized)
{
    m_sorting->onEnvelopeSortApply(request, serialized);
}

void Core::onEnvelopeSorted()
{
    // sender() is set only while a signal is being delivered; if this is called directly, the cast
    // gives null and nothing is forwarded.
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        m_sorting->onEnvelopeSorted(reply);
}

void Core::onEnvelopeSortNetworkError(QNetworkReply::NetworkError error)
{
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        m_sorting->onEnvelopeSortNetworkError(reply, error);
}

// ---- receipts -----------------------------------------------------------------------------

void Core::createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix,
    QString period, QString priceTotal, QString filesNameAdministrasiTeknis, QString filesNamePenawaranHarga)
{
    // Receipts takes no suffix, so it ends here, even though the shorter overloads fill it in.
    Q_UNUSED(suffix)
    m_receipts->createReceipt(
        url, text, lelangId, owner, sentDate, period, priceTotal, filesNameAdministrasiTeknis, filesNamePenawaranHarga);
}

void Core::createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix,
    QString period, QString priceTotal, QString filesNameAdministrasiTeknis)
{
    createReceipt(
        url, text, lelangId, owner, sentDate, suffix, period, priceTotal, filesNameAdministrasiTeknis, QString());
}

void Core::createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix,
    QString period, QString priceTotal)
{
    createReceipt(url, text, lelangId, owner, sentDate, suffix, period, priceTotal, QString());
}

void Core::createReceipt(
    QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix, QString period)
{
    createReceipt(url, text, lelangId, owner, sentDate, suffix, period, QString());
}

void Core::createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix)
{
    createReceipt(url, text, lelangId, owner, sentDate, suffix, QString());
}

// Each shorter overload fills in one missing argument and calls the next longer one: the sent date
// defaults to kDefaultSentDate, the suffix to ".txt", and the rest to empty strings.
void Core::createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate)
{
    createReceipt(url, text, lelangId, owner, sentDate, QStringLiteral(".txt"));
}

void Core::createReceipt(QString url, QString text, QString lelangId, QString owner)
{
    createReceipt(url, text, lelangId, owner, kDefaultSentDate);
}

// ---- server notices -----------------------------------------------------------------------

void Core::prepareEmail(QString content)
{
    Q_UNUSED(content)
}

void Core::sendEmail(QString url, QString content)
{
    m_notices->sendEmail(url, content);
}

void Core::onEmailSent()
{
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        m_notices->onEmailSent(reply);
}

void Core::sendInfo(QString url, int id, QString path)
{
    m_notices->sendInfo(url, id, path);
}

void Core::onInfoSent()
{
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        m_notices->onInfoSent(reply);
}

void Core::onSendInfoNetworkError(QNetworkReply::NetworkError error)
{
    // Unlike the reply handlers, this needs no sender, since only the error code is passed on.
    m_notices->onSendInfoNetworkError(error);
}

void Core::apiHistory(QString url, int id)
{
    m_notices->apiHistory(url, id);
}

void Core::onReqHistory()
{
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        m_notices->onReqHistory(reply);
}

QString Core::encriptStatus(QString content)
{
    return m_notices->encriptStatus(content);
}
