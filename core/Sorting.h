#pragma once

#include <QMap>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSharedPointer>
#include <QVariantMap>

#include <atomic>
#include <functional>

class QNetworkAccessManager;
class SortingTask;

// Sorting of a tender's opened price offers: a SortingTask collects the bidders' price
// documents on a pool thread and hands the payload to the page; the page asks for it to
// be posted; the service's ranking comes back as one `sorted` answer per request.
class Sorting : public QObject {
    Q_OBJECT
public:
    Sorting(QNetworkAccessManager* nam, std::function<QString()> workspace, QObject* parent = nullptr);
    ~Sorting() override;

    void onEnvelopeSort(const QVariantMap& ctx);
    void serializeObjectForSortingExec(const QVariantMap& ctx);
    void sortApplyExec(const QVariantMap& ctx);
    void onEnvelopeSortApply(const QNetworkRequest& request, const QString& serialized);

    // "sorting" -> the most recent task, until the service has answered its post. A task
    // is shared with its worker, so it lives on until the worker is done with it.
    QMap<QString, QSharedPointer<SortingTask>> sortingTasks() const { return m_sortingTasks; }
    // Where a redirected post goes: the sent URL with the target's scheme and path.
    static QUrl redirectedUrl(const QUrl& sent, const QUrl& target);
    // True while a worker is still collecting.
    bool isCollecting() const { return m_running.load() > 0; }

signals:
    void serializeObjectForSorting(QVariantMap ctx);
    void sorted(QVariantMap ctx);
    // Asks for the payload to be posted (again, after a redirect): whoever owns the area
    // connects it to onEnvelopeSortApply, the controller through its own `sortApply`.
    void sortApply(QNetworkRequest request, QString serialized);

public:
    // The handlers of a posted reply: finished() answers once; an error is only logged
    // here, finished() follows it.
    void onEnvelopeSorted(QNetworkReply* reply);
    void onEnvelopeSortNetworkError(QNetworkReply* reply, QNetworkReply::NetworkError error);

private:
    void answer(const QVariantMap& answer);

    QNetworkAccessManager* m_nam;
    std::function<QString()> m_workspace;
    QMap<QString, QSharedPointer<SortingTask>> m_sortingTasks;
    std::atomic<int> m_running { 0 };
};
