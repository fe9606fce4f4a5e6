#include "ServiceUrls.h"

#include <QStringList>

QString ServiceUrls::folderOf(const QUrl& url)
{
    QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    segments.removeLast();
    const int port = url.port();
    const QString portPart = port < 80 ? QString() : QStringLiteral(":%1").arg(port);
    return url.scheme() + QStringLiteral("://") + url.host() + portPart + segments.join(QLatin1Char('/'));
}
