#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

// Builds the pack requests of a seal: what the pack plugin is handed for one envelope or
// one document category, and the form data file that goes into the package with it.
namespace SealRequest {

// The pack request of one envelope from its stored content into *request; "" when it can
// be sealed, else the text to refuse the whole seal with. A content that is not JSON is
// put into *answer as "data" (the plugin's refusal answers for it).
QString build(const QVariantMap& ctx, const QString& name, const QByteArray& content, const QString& packages,
    QVariantMap* request, QVariantMap* answer);

// The pack request of one document category.
QVariantMap forCategory(const QVariantMap& ctx, const QString& packages);

// Removes the form data files the requests wrote.
void removeFormData(const QList<QVariantMap>& requests);

} // namespace SealRequest
