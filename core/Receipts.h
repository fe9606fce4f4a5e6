#pragma once

#include <QObject>
#include <QString>

#include <functional>

class ServerNotices;

// Sending receipts: the hash of an offer's key facts, the sealed e-mail of the receipt
// text and the receipt files in the workspace's "data/receipts".
class Receipts : public QObject {
    Q_OBJECT
public:
    Receipts(ServerNotices* notices, std::function<QString()> workspace, QObject* parent = nullptr);

    // The receipt's e-mail is sent whatever happens to the files; receiptCreated reports
    // the files: true when the PDF and "hash.txt" were both written completely.
    void createReceipt(const QString& url, const QString& text, const QString& lelangId, const QString& owner,
        const QString& sentDate, const QString& period, const QString& priceTotal,
        const QString& filesNameAdministrasiTeknis, const QString& filesNamePenawaranHarga);

signals:
    void receiptCreated(QString path, bool success);

private:
    ServerNotices* m_notices;
    std::function<QString()> m_workspace;
};
