/*
 * Decides which addresses count as the program's own. An address qualifies when it is a local file
 * whose canonical path lies inside the canonical html folder, or an http or https URL with the
 * scheme, host and port of the last service page. setServicePage keeps only the origin of what it
 * is given, and serviceAddressProblem screens service addresses before they are opened.
 */
#include "PageOrigins.h"

#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

namespace {

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// If the folder does not exist, canonicalPath is empty and isLocalPage is always false.
PageOrigins::PageOrigins(const QString& localFolder)
    : m_localFolder(QDir(localFolder).canonicalPath())
{
}

bool PageOrigins::isTrusted(const QUrl& url) const
{
    return isLocalPage(url) || isServiceOrigin(url);
}

bool PageOrigins::isLocalPage(const QUrl& url) const
{
    if (!url.isLocalFile() || m_localFolder.isEmpty() || !url.host().isEmpty())
        return false;
    // Resolving links and ".." first: a path that only starts like the folder is not in it.
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // With folder /app/html, /app/html/index.html qualifies; /app/htmlx/a.html and /app/html
    // itself do not.
    return !path.isEmpty() && path.startsWith(m_localFolder + QLatin1Char('/'));
}

bool PageOrigins::isServiceOrigin(const QUrl& url) const
{
    return m_service.isValid() && sameOrigin(url, m_service);
}

void PageOrigins::setServicePage(const QUrl& url)
{
    m_service = QUrl(originText(url));
}

bool PageOrigins::sameOrigin(const QUrl& a, const QUrl& b)
{
    if (!isWebScheme(a.scheme()) || a.scheme() != b.scheme() || a.host().isEmpty())
        return false;
    const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

QString PageOrigins::originText(const QUrl& url)
{
    if (url.isLocalFile())
        return QStringLiteral("file://");
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString PageOrigins::serviceAddressProblem(const QUrl& url)
{
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty())
        return QCoreApplication::translate("Page", "The service address must start with https://.");
    // Plain http is allowed only for a loopback host or when the setting permits it.
    if (url.scheme() == QLatin1String("http") && !isLoopbackHost(url.host()) && !Settings::allowPlainHttp())
        return QCoreApplication::translate("Page",
            "The service address must start with https://: over plain http:// your access token would travel "
            "unencrypted. (An administrator can allow plain http:// with the setting QUELTO_ALLOW_PLAIN_HTTP=1.)");
    return QString();
}
