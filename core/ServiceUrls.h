#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

// Addresses of the service's notice endpoints, derived from a page's service address.
class ServiceUrls {
public:
    // scheme://host[:port] + the decoded path without its last segment. The port is kept
    // only when it is given and not below 80.
    static QString folderOf(const QUrl& url);
    // The URL a redirect answer leads to, resolved against the request's URL; empty when
    // the answer is no redirect.
    static QUrl redirectTarget(const QUrl& requested, const QVariant& location);
    // True when following from -> to would send the request, and its token, unencrypted.
    static bool isDowngrade(const QUrl& from, const QUrl& to);
};
