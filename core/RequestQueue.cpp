/*
 * A mutex-guarded list of request maps. Every method holds the lock for its whole body, so
 * takeFirst and takeAll never hand out the same request twice.
 */
#include "RequestQueue.h"

using Lock = std::lock_guard<std::mutex>;

void RequestQueue::append(const QList<QVariantMap>& requests)
{
    Lock lock(m_lock);
    m_requests.append(requests);
}

bool RequestQueue::takeFirst(QVariantMap* request)
{
    Lock lock(m_lock);
    if (m_requests.isEmpty())
        return false;
    *request = m_requests.takeFirst();
    return true;
}

bool RequestQueue::isEmpty() const
{
    Lock lock(m_lock);
    return m_requests.isEmpty();
}

QList<QVariantMap> RequestQueue::takeAll()
{
    Lock lock(m_lock);
    QList<QVariantMap> all;
    all.swap(m_requests);
    return all;
}
