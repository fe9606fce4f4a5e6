// Links dragged or pasted into the window: a service link carries the service's root
// address and an access token, Base64 JSON in the last part of its path.
#include "Core.h"

#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QWidget>

namespace {

bool isWebUrl(const QUrl& url)
{
    return url.isValid()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

// Reads the dropped link from ctx["url"] and decodes its last path part, so the link's other path
// parts are never looked at.
void Core::linkDrop(QVariantMap ctx)
{
    const QUrl url = ctx.value(QStringLiteral("url")).toUrl();
    // Takes the last part after full percent-decoding; a path ending in "/" gives an empty last
    // part, which decodes to no bytes and fails the parse below.
    const QString last = url.path(QUrl::FullyDecoded).split(QLatin1Char('/')).last();
    QJsonParseError error{};
    // QByteArray::fromBase64 skips characters that are not Base64 instead of failing, so only the
    // JSON parse decides whether the link is good.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromBase64(last.toLatin1()), &error);
    // A parse error or a JSON array or scalar reports only success false, with no token or
    // address.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        emit linkDropped(QVariantMap{{QStringLiteral("success"), false}});
        return;
    }
    const QJsonObject link = document.object();
    // Missing keys read as empty strings, and the link still counts as a success with empty
    // values.
    const QString token = link.value(QStringLiteral("access_token")).toString();
    const QString rootUrl = link.value(QStringLiteral("root_url")).toString();
    emit linkDropped(QVariantMap{{QStringLiteral("accessToken"), token},
                                 {QStringLiteral("rootUrl"), rootUrl},
                                 {QStringLiteral("url"), QString(rootUrl + QStringLiteral("?access_token=") + token)},
                                 {QStringLiteral("success"), true}});
}

void Core::linkEnter(QVariantMap ctx)
{
    emit linkEntered(ctx);
}

void Core::linkLeave(QVariantMap ctx)
{
    emit linkLeaved(ctx);
}

void Core::onClipboardDataChanged()
{
    // Returns without any signal unless the parent is a widget that accepts drops and a clipboard
    // is set, so pages keep the last value they were sent.
    auto* window = qobject_cast<QWidget*>(parent());
    if (!window || !window->acceptDrops() || !m_clipboard)
        return;
    const QMimeData* data = m_clipboard->mimeData();
    bool flag = false;
    if (data && data->hasUrls()) {
        // Any one http or https URL in the list is enough; once flag is true, the || skips
        // isWebUrl for the remaining URLs.
        for (const QUrl& url : data->urls())
            flag = flag || isWebUrl(url);
    }
    if (data && data->hasText())
        flag = flag || isWebUrl(QUrl(data->text(), QUrl::TolerantMode));
    emit clipboardHasValidUrl(flag);
}
