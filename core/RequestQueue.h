#pragma once

#include <QList>
#include <QVariantMap>

#include <mutex>

// The requests an area hands to the pack plugin one at a time, behind the area's own lock:
// the seal queue and the open queue each own one. Worker tasks may add to it while the GUI
// thread takes from it.
class RequestQueue {
public:
    void append(const QList<QVariantMap>& requests);
    // False when the queue is empty.
    bool takeFirst(QVariantMap* request);
    bool isEmpty() const;
    // Empties the queue and gives what it held.
    QList<QVariantMap> takeAll();

private:
    mutable std::mutex m_lock; // guards m_requests
    QList<QVariantMap> m_requests;
};
