#pragma once

#include <QString>
#include <QUrl>

// Which documents the page host trusts with the controller: the local page set (files under
// the program's "html" folder) and the origin (scheme, host, port) of the service page that
// was opened last. Every other document is someone else's and never sees "Quelto".
class PageOrigins {
public:
    // localFolder: the folder of the local page set.
    explicit PageOrigins(const QString& localFolder);

    bool isTrusted(const QUrl& url) const;
    bool isLocalPage(const QUrl& url) const;
    bool isServiceOrigin(const QUrl& url) const;
    // Remembers the origin of the service page about to be opened; it replaces the last one.
    void setServicePage(const QUrl& url);
    QUrl serviceOrigin() const { return m_service; }

    // Only scheme, host and port of an address: what a log line may say about a page
    // that is not ours (its path or query may carry someone's token).
    static QString originText(const QUrl& url);
    // Why a service address may not be opened, or "" when it may: the access token goes
    // with the page, so plain HTTP is for this machine only unless the setting allows it.
    static QString serviceAddressProblem(const QUrl& url);

private:
    static bool sameOrigin(const QUrl& a, const QUrl& b);

    QString m_localFolder; // canonical, without a trailing slash
    QUrl m_service;
};
