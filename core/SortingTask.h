#pragma once

#include <QRunnable>
#include <QString>
#include <QVariantMap>

#include <functional>

// Collects, on a pool thread, the price document of every bidder of one tender from the
// folders that downloading and opening left under the workspace, and builds the payload
// that the service ranks. The outcome (the hand-over map with "success" true, or a refusal
// with "success" false and "errorMessage") goes to the delivery function, once.
//
// Whoever starts the task keeps it alive until run() has returned (it is not deleted by
// the pool): the controller may forget it earlier, when the service answers.
class SortingTask : public QRunnable {
public:
    using Delivery = std::function<void(const QVariantMap& outcome)>;

    SortingTask(const QVariantMap& ctx, const QString& workspace, Delivery deliver);
    ~SortingTask() override;

    void run() override;

    QVariantMap ctx() const { return m_ctx; }

    // The whole collection without threads: the hand-over map or the refusal.
    static QVariantMap collect(const QVariantMap& ctx, const QString& workspace);
    // The folder below "unpacked/<envelope>/" of one bidder that holds the price document.
    static QString priceFolderName(const QString& envelopeDir, const QString& envelope);
    // The first acceptable price document of a folder; false when there is none.
    static bool readPriceDocument(const QString& folder, QVariantMap* document, QString* fileName);
    // {"total": text} from the document's "summary", or {"total": -1} when no total can be read.
    static QVariantMap normalisedSummary(const QVariant& summary, bool* readable);

private:
    QVariantMap m_ctx;
    QString m_workspace;
    Delivery m_deliver;
};
