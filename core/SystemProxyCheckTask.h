#pragma once

#include <QObject>
#include <QRunnable>

class ProxySettings;

// Asks the system for its proxy on the worker pool (the lookup can block) and applies
// it. The pool deletes it after run().
class SystemProxyCheckTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    explicit SystemProxyCheckTask(ProxySettings* proxy);
    void run() override;

signals:
    // The proxy type number, -1 when the system reports no proxy entry.
    void checked(int proxyType);

private:
    ProxySettings* m_proxy;
};
