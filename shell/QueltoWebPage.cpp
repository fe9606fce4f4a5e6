#include "QueltoWebPage.h"

QueltoWebPage::QueltoWebPage(QObject* parent)
    : QWebPage(parent)
{
}

QString QueltoWebPage::browserIdentification()
{
    return QStringLiteral("Quelto ZEPA TPRA RI v0.0.1");
}

QString QueltoWebPage::userAgentForUrl(const QUrl& url) const
{
    Q_UNUSED(url)
    return browserIdentification();
}
