#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <mutex>

class StorageInterface;

// What every area of the controller shares: the application store, the open tender
// session's store and name, the access token, the values kept per user (workspace, proxy
// choice) and the guards every request passes. Worker tasks read it from pool threads; the
// handles and the text fields are read under the context's own lock, the stores serialize
// their own use.
class SessionContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Each store is taken once: a later call with another store leaves the first in place
    // (the caller keeps the one that was not taken).
    void setStorage(const QSharedPointer<StorageInterface>& store);
    void setSession(const QSharedPointer<StorageInterface>& store);
    QSharedPointer<StorageInterface> storage() const;
    QSharedPointer<StorageInterface> session() const;
    // Drops both stores (the controller is going away).
    void releaseStores();

    QString userActive() const;
    void setUserActive(const QString& name);
    QString userWorkspace();
    void setUserWorkspace(const QString& folder);
    QString proxyJson() const;
    void setProxyJson(const QString& json);
    QString userSessionName() const;
    void setUserSessionName(const QString& name);
    QString accessToken() const;
    void setAccessToken(const QString& token);
    // The session-store secret of the active user: the one derived at that user's log-in,
    // or empty when the active user did not log in (or logged out since).
    QByteArray activeUserPassword() const;
    // Binds a secret to a user until forgetUserSecret(); held in memory only.
    void rememberUserSecret(const QString& username, const QByteArray& secret);
    void forgetUserSecret();

    // The guard of every session operation: "" when the session store is set and the open
    // session is the one the request names (explicitKey when not empty, else
    // "owner:objId"); otherwise the text to refuse with.
    QString sessionRefusal(const QVariantMap& ctx, const QString& explicitKey, const QString& notLoadedMessage) const;
    // True when every named value of ctx may become one folder name below ours.
    static bool hasSafeNames(const QVariantMap& ctx, const QStringList& names);

    // Writes one line of the session's event log; nothing without an open session.
    void logEvent(const QString& text, bool isError);

signals:
    void userActiveChanged();
    void userWorkspaceChanged();
    void proxyJsonChanged();
    void userSessionNameChanged();
    void accessTokenChanged();

private:
    QByteArray storeValue(const QByteArray& key) const;
    int storeSet(const QByteArray& key, const QByteArray& value);

    mutable std::mutex m_lock;
    QSharedPointer<StorageInterface> m_storage;
    QSharedPointer<StorageInterface> m_session;
    QString m_userSessionName;
    QString m_accessToken;
    QString m_secretUser;
    QByteArray m_secret;
};
