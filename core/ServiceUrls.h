#pragma once

#include <QString>
#include <QUrl>

// Addresses of the service's notice endpoints, derived from a page's service address.
class ServiceUrls {
public:
    // scheme://host[:port] + the decoded path without its last segment. The port is kept
    // only when it is given and not below 80.
    static QString folderOf(const QUrl& url);
};
