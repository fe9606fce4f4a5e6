/*
 * Turns a dropped service link into the service's root address and access token, and reports
 * whether the clipboard holds a web address. drop() reads the link's last path segment as Base64
 * JSON and always answers with one linkDropped map. A clipboard change reaches
 * onClipboardChanged() through the screen's watcher and answers through clipboardHasValidUrl.
 */
#include "ServiceLinks.h"

#include "Screen.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

bool isWebUrl(const QUrl& url)
{
    // Only http and https count; a valid URL on any other scheme, such as file, is not a web
    // address.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

ServiceLinks::ServiceLinks(Screen* screen, QObject* parent)
    : QObject(parent)
    , m_screen(screen)
{
    if (m_screen)
        m_screen->watchClipboard(this, [this] { onClipboardChanged(); });
}

void ServiceLinks::drop(const QVariantMap& ctx)
{
    const QUrl url = ctx.value(QStringLiteral("url")).toUrl();
    // Only the segment after the final slash is read, so a link ending in a slash gives an empty
    // segment and fails to parse below.
    const QString last = url.path(QUrl::FullyDecoded).split(QLatin1Char('/')).last();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromBase64(last.toLatin1()), &error);
    // A document that parses to an array, not an object, is refused the same way as text that does
    // not parse.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        emit linkDropped(QVariantMap { { QStringLiteral("success"), false } });
        return;
    }
    const QJsonObject link = document.object();
    const QString token = link.value(QStringLiteral("access_token")).toString();
    const QString rootUrl = link.value(QStringLiteral("root_url")).toString();
    // Missing fields read as empty strings and still answer success true, with a url of just
    // "?access_token=".
    emit linkDropped(QVariantMap { { QStringLiteral("accessToken"), token }, { QStringLiteral("rootUrl"), rootUrl },
        { QStringLiteral("url"), QString(rootUrl + QStringLiteral("?access_token=") + token) },
        { QStringLiteral("success"), true } });
}

void ServiceLinks::onClipboardChanged()
{
    // With no screen, or while drops are not accepted, a clipboard change is not answered at all.
    if (!m_screen || !m_screen->acceptsDrops())
        return;
    bool flag = false;
    for (const QUrl& url : m_screen->clipboardUrls())
        flag = flag || isWebUrl(url);
    emit clipboardHasValidUrl(flag);
}
