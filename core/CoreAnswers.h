#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVariantMap>

// The pieces every answer map of the controller is made of, in one place.
namespace CoreAnswers {

inline const QString kSuccess = QStringLiteral("success");
inline const QString kErrorMessage = QStringLiteral("errorMessage");
inline const QString kOwner = QStringLiteral("owner");
inline const QString kObjId = QStringLiteral("objId");
inline const QString kUuid = QStringLiteral("uuid");

// A refusal: "success" false with the message.
inline QVariantMap refusal(const QString& message)
{
    return { { kSuccess, false }, { kErrorMessage, message } };
}

// The answer marked as a refusal with the message, keeping what it already holds.
inline QVariantMap refused(QVariantMap answer, const QString& message)
{
    answer[kSuccess] = false;
    answer[kErrorMessage] = message;
    return answer;
}

// A text for the person, translated in the controller's context whichever area says it.
inline QString coreText(const char* source)
{
    return QCoreApplication::translate("Core", source);
}

inline QString text(const QVariantMap& map, const QString& key)
{
    return map.value(key).toString();
}

inline QString text(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

} // namespace CoreAnswers
