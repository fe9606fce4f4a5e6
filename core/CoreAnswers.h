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

// Texts for the person, translated in the controller's context whichever area says them:
// CoreText::tr("Wrong session key"). The translation tools read these calls, so the text is
// written at the call, never passed in a variable.
class CoreText {
    Q_DECLARE_TR_FUNCTIONS(Core)
};

inline QString text(const QVariantMap& map, const QString& key)
{
    return map.value(key).toString();
}

inline QString text(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

} // namespace CoreAnswers
