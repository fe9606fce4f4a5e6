/*
 * Reads and writes the settings map as JSON at a fixed resource path. load and save return whether
 * the file could be used and report the outcome and a message through loaded and saved.
 */
#include "Config.h"

#include "JsonText.h"
#include "Logging.h"
#include "Utils.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcConfig, "quelto.config")

Config::Config(QObject* parent)
    : QObject(parent)
{
}

QString Config::filePath()
{
    return Utils::resourcePath(QStringLiteral("config/config.json"));
}

bool Config::load()
{
    const QString path = filePath();
    QFile file(path);
    // A missing or unopenable file leaves the current settings untouched.
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString message = QStringLiteral("Unable to open config: \"%1\"").arg(path);
        qCDebug(lcConfig) << message;
        emit loaded(false, message);
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll().trimmed());
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toLatin1(), &error);
    // On a parse error the document is null, so the settings become an empty map. A top-level JSON
    // array gives an empty map too.
    m_settings = document.toVariant().toMap();
    if (error.error == QJsonParseError::NoError) {
        qCDebug(lcConfig) << "Config is loaded";
        emit loaded(true, QStringLiteral("Loaded successfully"));
    } else {
        qCDebug(lcConfig) << "Config is error";
        emit loaded(false, QStringLiteral("Error parsing config data"));
    }
    // True once the file was read, even when its text did not parse; loaded carries the parse
    // result.
    return true;
}

bool Config::save()
{
    // Written beside the old file and renamed over it, so a crash or a full disk never
    // leaves half a settings file.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        emit saved(false, QStringLiteral("Error opening config file"));
        return false;
    }
    const QByteArray text = JsonText::singleLine(m_settings);
    // A short write or a failed commit leaves the old file in place, since QSaveFile renames only
    // on commit.
    if (file.write(text) != text.size() || !file.commit()) {
        emit saved(false, QStringLiteral("Error writing config file"));
        return false;
    }
    emit saved(true, QStringLiteral("Saved successfully"));
    return true;
}
