#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

// Every log line that prints a URL or a context map passes it through here first, so
// that access tokens, passwords and keys never reach the log.
class LogRedaction {
public:
    static QString url(const QUrl& url);
    // Hides the value of every "access_token" query item inside a text.
    static QString text(const QString& text);
    // A copy of the map with the values of secret keys hidden, also in nested maps and lists.
    static QVariantMap map(const QVariantMap& map);
    static QVariant value(const QVariant& value);

    static bool isSecretKey(const QString& key);
    static const QString& hidden();
};
