/*
 * Hides secrets in what gets logged. value dispatches on the variant's type: maps go to map, lists
 * go item by item back to value, strings go to text, and URLs go through their string form to
 * text. map replaces the whole value of any key in a fixed list with the hidden marker and
 * recurses into the other values.
 */
#include "LogRedaction.h"

#include <QRegularExpression>

namespace {

const QStringList& secretKeys()
{
    // Matched exactly and case-sensitively, so a key such as "Token" or "apiKey" is not hidden.
    static const QStringList keys = {
        QStringLiteral("accessToken"),
        QStringLiteral("token"),
        QStringLiteral("password"),
        QStringLiteral("password2"),
        QStringLiteral("privateKey"),
        QStringLiteral("key"),
    };
    return keys;
}

} // namespace

const QString& LogRedaction::hidden()
{
    static const QString text = QStringLiteral("<hidden>");
    return text;
}

bool LogRedaction::isSecretKey(const QString& key)
{
    return secretKeys().contains(key);
}

QString LogRedaction::url(const QUrl& url)
{
    return text(url.toString());
}

QString LogRedaction::text(const QString& text)
{
    // Case-insensitive. Group 1 keeps the "access_token=" prefix, and the value is cut at &, #,
    // whitespace or a quote. For example, "?access_token=abc&x=1" becomes
    // "?access_token=<hidden>&x=1".
    static const QRegularExpression token(
        QStringLiteral("(access_token=)[^&#\\s\"']*"), QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(token, QStringLiteral("\\1") + hidden());
    return result;
}

QVariant LogRedaction::value(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QVariantMap:
        return map(value.toMap());
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list.append(LogRedaction::value(item));
        return list;
    }
    case QMetaType::QString:
        return text(value.toString());
    case QMetaType::QUrl:
        return url(value.toUrl());
    // Any other type is returned unchanged, including string lists, which have their own type id.
    default:
        return value;
    }
}

QVariantMap LogRedaction::map(const QVariantMap& map)
{
    QVariantMap result;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        result.insert(it.key(), isSecretKey(it.key()) ? QVariant(hidden()) : value(it.value()));
    return result;
}
