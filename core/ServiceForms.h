#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

class QHttpMultiPart;
class QObject;

// The multipart/form-data bodies of the service notices. Each part carries only its
// Content-Disposition header. The caller makes the body a child of the reply it posts.
class ServiceForms {
public:
    using Fields = QList<QPair<QString, QByteArray>>;

    static QHttpMultiPart* form(const Fields& fields, QObject* parent = nullptr);

    // One part "payload": Base64 of the payload text's UTF-8 bytes.
    static Fields sortFields(const QString& serialized);
    // "encContent" and "encKey" from the pack plugin's sealed text, Latin-1.
    static Fields emailFields(const QString& encContent, const QString& encKey);
    // "id" in decimal, then "info" with the technical-information list as JSON text.
    static Fields infoFields(int id, const QString& infoJson);
    static Fields historyFields(int id);

    // One {"category", "title", "files"} object per subfolder of folder.
    static QVariantList technicalInformation(const QString& folder);
    static QString technicalInformationJson(const QString& folder);
};
