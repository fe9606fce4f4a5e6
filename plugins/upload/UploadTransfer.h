#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QNetworkAccessManager;
class QNetworkReply;

// One open upload task: waiting, sending, or paused. Each start sends the package from its
// first byte; the outcome comes back once through `finished`, unless the transfer was
// aborted for a pause or a cancel, which the queue reports itself.
class UploadTransfer : public QObject {
    Q_OBJECT
public:
    enum class State { Queued, Running, Paused };

    explicit UploadTransfer(QVariantMap task, QObject* parent = nullptr);
    ~UploadTransfer() override;

    const QVariantMap& task() const { return m_task; }
    void setTask(const QVariantMap& task) { m_task = task; }
    State state() const { return m_state; }
    void setState(State state) { m_state = state; }
    qint64 bodySize() const { return m_bodySize; }

    // Whether a request map names this task: the same "uuid" and, when the map names a
    // "document", the same package. A map with neither names no task.
    bool isNamedBy(const QVariantMap& ctx) const;

    // Starts sending from the package's first byte. False with the reason when the task
    // cannot be sent at all (bad address, missing package, ...).
    bool start(QNetworkAccessManager* nam, qint64 unitSize, QString* error);
    // Drops the request under way without reporting an outcome.
    void abort();

signals:
    void progress(qint64 sent, qint64 total);
    void finished(bool success, const QString& reply, int httpStatus, const QString& errorMessage);

private:
    void onUploadProgress(qint64 sent, qint64 total);
    void onReplyFinished();
    void onReadFailed(const QString& reason);

    QVariantMap m_task;
    State m_state = State::Queued;
    QNetworkReply* m_reply = nullptr;
    QString m_readFailure;
    qint64 m_unitSize = 1;
    qint64 m_nextReport = 0;
    qint64 m_lastReport = 0;
    qint64 m_bodySize = 0;
};
