#pragma once

#include <QWebPage>

// The browser page of the page host. Page scripts see the client's own browser
// identification; on the wire the signed network manager sets the User-Agent.
class QueltoWebPage : public QWebPage
{
public:
    explicit QueltoWebPage(QObject* parent = nullptr);

    static QString browserIdentification();

protected:
    QString userAgentForUrl(const QUrl& url) const override;
};
