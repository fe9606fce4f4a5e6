#pragma once

#include <QObject>
#include <QRunnable>
#include <QSemaphore>
#include <QVariantMap>

class DuvezAPI;

// One accepted request on the worker pool. The task owns its engine; the plugin destroys
// the task after its finished notice, once the worker has left run().
class Task : public QObject, public QRunnable {
    Q_OBJECT
public:
    Task(const QVariantMap& ctx, DuvezAPI* engine, QObject* parent = nullptr);
    ~Task() override;

    void run() override;
    // Blocks until run() has returned (at once when it has).
    void waitUntilLeft();

    const QVariantMap& ctx() const { return m_ctx; }

signals:
    void started(QVariantMap ctx);
    void updated(QVariantMap ctx);
    void finished(QVariantMap ctx, bool status);

private:
    QVariantMap m_ctx;
    DuvezAPI* m_engine;
    QSemaphore m_left;
    bool m_ran = false;
};
