/*
 * Runs one engine on a pool thread and forwards the engine's signals as its own; m_left lets the
 * owner wait until run() has returned.
 */
#include "Task.h"

#include "DuvezAPI.h"
#include "PackLogging.h"

#include <QDateTime>

Task::Task(const QVariantMap& ctx, DuvezAPI* engine, QObject* parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_engine(engine)
{
    // The pool must not delete the task, because the plugin does after waitUntilLeft. Parenting
    // the engine makes it die with the task.
    setAutoDelete(false);
    m_engine->setParent(this);
    connect(m_engine, &DuvezAPI::started, this, &Task::started);
    connect(m_engine, &DuvezAPI::updated, this, &Task::updated);
    connect(m_engine, &DuvezAPI::finished, this, &Task::finished);
}

Task::~Task() = default;

void Task::run()
{
    qCDebug(lcPack) << "Task::run() called" << QDateTime::currentDateTime().toString(Qt::ISODate);
    m_engine->execute(m_ctx);
    m_left.release();
}

void Task::waitUntilLeft()
{
    if (!m_ran) {
        m_left.acquire();
        m_ran = true;
    }
}
