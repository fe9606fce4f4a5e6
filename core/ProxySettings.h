#pragma once

#include <QNetworkProxy>
#include <QObject>
#include <QVariantMap>

class SessionContext;

// The user's proxy choice: applied process-wide (every network manager uses the
// application proxy) and to the page, and kept per user as the "proxyJson" value.
class ProxySettings : public QObject {
    Q_OBJECT
public:
    ProxySettings(SessionContext* context, QObject* parent);

    static const QString& autoProxyJson();
    static const QString& noProxyJson();

    // Applies the system's proxy; the proxy type number, or -1 when the system reports no
    // proxy entry at all. Safe on any thread.
    int applySystemProxy();
    // Applies a direct connection without storing it.
    void applyNoProxy();
    // Stores the automatic choice and applies the system's proxy shortly after, off the
    // GUI thread; the outcome comes with systemProxyChecked.
    void setAutoProxy();
    // False when a user is named without a password, or when the store did not keep it.
    bool setManualProxy(QVariantMap ctx);
    bool setNoProxy();

signals:
    void pageNeedProxy(QNetworkProxy proxy);
    void systemProxyChecked(int proxyType);

private:
    void applyProxy(const QNetworkProxy& proxy);
    void checkSystemProxy();

    SessionContext* m_context;
};
