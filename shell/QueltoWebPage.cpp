/*
 * Screens main-frame navigation against the PageOrigins it owns, which are built from the html
 * resource folder. Trusted addresses and about: URLs load normally. Anything else is refused and
 * flagged for takeRefusedNavigation, and web addresses are handed to the opener, which is the
 * desktop's browser by default. Every URL gets the same fixed identification as its user agent.
 */
#include "QueltoWebPage.h"

#include "Utils.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QWebFrame>

Q_LOGGING_CATEGORY(lcWebPage, "quelto.page")

QueltoWebPage::QueltoWebPage(QObject* parent)
    : QWebPage(parent)
    , m_origins(Utils::resourcePath(QStringLiteral("html")))
    , m_openInBrowser([](const QUrl& url) { QDesktopServices::openUrl(url); })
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

bool QueltoWebPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type)
{
    // Frames inside a page load what they like; they never get the controller.
    if (!frame || frame != mainFrame())
        return QWebPage::acceptNavigationRequest(frame, request, type);
    const QUrl url = request.url();
    // about: pages such as about:blank always load.
    if (m_origins.isTrusted(url) || url.scheme() == QLatin1String("about"))
        return QWebPage::acceptNavigationRequest(frame, request, type);
    m_refusedNavigation = true;
    // Only web addresses go to the browser; any other scheme is refused and only logged.
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        qCInfo(lcWebPage) << "QueltoWebPage: another site, opened in the desktop's browser:"
                          << PageOrigins::originText(url);
        if (m_openInBrowser)
            m_openInBrowser(url);
    } else {
        qCWarning(lcWebPage) << "QueltoWebPage: navigation refused:" << url.scheme() + QLatin1Char(':')
                             << PageOrigins::originText(url);
    }
    return false;
}
