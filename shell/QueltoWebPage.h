#pragma once

#include "PageOrigins.h"

#include <QUrl>
#include <QWebPage>

#include <functional>
#include <utility>

// The browser page of the page host. Page scripts see the client's own browser
// identification; on the wire the signed network manager sets the User-Agent.
// The program's window shows only pages it trusts: a main-frame navigation to any other
// origin is handed to the desktop's browser instead.
class QueltoWebPage : public QWebPage {
    Q_OBJECT
public:
    using Opener = std::function<void(const QUrl&)>;

    explicit QueltoWebPage(QObject* parent = nullptr);

    static QString browserIdentification();

    PageOrigins& origins() { return m_origins; }
    const PageOrigins& origins() const { return m_origins; }
    // Where pages of other origins go; the desktop's browser unless a test replaces it.
    void setBrowserOpener(Opener opener) { m_openInBrowser = std::move(opener); }
    // Whether a main-frame navigation was turned away since the last call; a load that
    // a redirect took to another site then ends as failed while the page stays.
    bool takeRefusedNavigation() { return std::exchange(m_refusedNavigation, false); }

protected:
    QString userAgentForUrl(const QUrl& url) const override;
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override;

private:
    PageOrigins m_origins;
    Opener m_openInBrowser;
    bool m_refusedNavigation = false;
};
