#include "ServiceUrls.h"

#include <QStringList>
#include <QVariant>

QString ServiceUrls::folderOf(const QUrl& url)
{
    QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    segments.removeLast();
    const int port = url.port();
    const QString portPart = port < 80 ? QString() : QStringLiteral(":%1").arg(port);
    return url.scheme() + QStringLiteral("://") + url.host() + portPart + segments.join(QLatin1Char('/'));
}

QUrl ServiceUrls::redirectTarget(const QUrl& requested, const QVariant& location)
{
    const QUrl target = location.toUrl();
    if (target.isEmpty())
        return QUrl();
    return requested.resolved(target);
}

bool ServiceUrls::isDowngrade(const QUrl& from, const QUrl& to)
{
    return from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}
