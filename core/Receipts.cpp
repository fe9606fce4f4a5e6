/*
 * Turns a sent offer's facts into a receipt. It checks the two names that go into the file name
 * and mails the receipt body to the endpoint beside the service page. It then writes the receipt
 * files into the current workspace and reports the PDF's path and the outcome with receiptCreated.
 */
#include "Receipts.h"

#include "CoreLogging.h"
#include "LogRedaction.h"
#include "Receipt.h"
#include "ServerNotices.h"
#include "Utils.h"

Receipts::Receipts(ServerNotices* notices, std::function<QString()> workspace, QObject* parent)
    : QObject(parent)
    , m_notices(notices)
    , m_workspace(std::move(workspace))
{
}

void Receipts::createReceipt(const QString& url, const QString& text, const QString& lelangId, const QString& owner,
    const QString& sentDate, const QString& period, const QString& priceTotal,
    const QString& filesNameAdministrasiTeknis, const QString& filesNamePenawaranHarga)
{
    qCDebug(lcCore) << "Url send email:" << LogRedaction::text(url);
    // Both names become part of the receipt's file name.
    if (!Utils::isSafePathComponent(owner) || !Utils::isSafePathComponent(lelangId)) {
        qCDebug(lcCore) << "Core::createReceipt()"
                        << "identifier is required";
        emit receiptCreated(QString(), false);
        return;
    }
    const QUrl endpoint = Receipt::emailEndpoint(QUrl(url));
    qCDebug(lcCore) << "[Core] Send email url:" << LogRedaction::url(endpoint);

    Receipt::Facts facts;
    facts.lelangId = lelangId;
    facts.owner = owner;
    facts.sentDate = sentDate;
    facts.period = period;
    facts.priceTotal = priceTotal;
    facts.filesNameAdministrasiTeknis = filesNameAdministrasiTeknis;
    facts.filesNamePenawaranHarga = filesNamePenawaranHarga;
    const Receipt::Hashes hashes = Receipt::hashes(facts);
    const QString body = Receipt::body(text, hashes);
    qCDebug(lcCore).noquote() << "[Core] Email content: " << body;
    m_notices->sendEmail(endpoint.toString(QUrl::FullyEncoded), body);

    // The workspace function is called on every receipt, so the files go to whatever workspace is
    // current at that time.
    const QString folder = m_workspace() + QStringLiteral("/data/receipts");
    // The reported path is the PDF's path, which has no extension.
    const QString path = folder + QLatin1Char('/') + Receipt::fileName(facts, hashes);
    QString error;
    const bool written = Receipt::writeFiles(folder, Receipt::fileName(facts, hashes), hashes, &error);
    if (!written)
        qCWarning(lcCore) << "Core::createReceipt()"
                          << "receipt not written:" << error;
    emit receiptCreated(path, written);
}
