/*
 * Builds what the service posts send: multipart forms from name-and-body pairs, the field lists of
 * each notice, and the technical-information list read from a folder of category subfolders, which
 * the notices code serializes and posts.
 */
#include "ServiceForms.h"

#include "CoreLogging.h"
#include "Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kSeparator = QStringLiteral(" ~ ");

} // namespace

QHttpMultiPart* ServiceForms::form(const Fields& fields, QObject* parent)
{
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType, parent);
    for (const auto& field : fields) {
        QHttpPart part;
        // Each pair becomes one form-data part named by its first member, with the second as its
        // body; no file name or content type is set.
        part.setHeader(
            QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(field.first));
        part.setBody(field.second);
        multiPart->append(part);
    }
    return multiPart;
}

ServiceForms::Fields ServiceForms::sortFields(const QString& serialized)
{
    // The serialized text is base64-encoded by Utils::toBase64 before it is sent as the payload
    // field.
    return { { QStringLiteral("payload"), Utils::toBase64(serialized).toLatin1() } };
}

ServiceForms::Fields ServiceForms::emailFields(const QString& encContent, const QString& encKey)
{
    return { { QStringLiteral("encContent"), encContent.toLatin1() }, { QStringLiteral("encKey"), encKey.toLatin1() } };
}

ServiceForms::Fields ServiceForms::infoFields(int id, const QString& infoJson)
{
    return { { QStringLiteral("id"), QByteArray::number(id) }, { QStringLiteral("info"), infoJson.toUtf8() } };
}

ServiceForms::Fields ServiceForms::historyFields(int id)
{
    return { { QStringLiteral("id"), QByteArray::number(id) } };
}

QVariantList ServiceForms::technicalInformation(const QString& folder)
{
    // Only the folder's direct subfolders count, sorted by name, and only plain files directly
    // inside each are listed; deeper folders are ignored.
    const QFileInfoList subfolders = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    qCDebug(lcCore) << "SEND INFO"
                    << "folders:" << subfolders.size();
    QVariantList list;
    for (const QFileInfo& sub : subfolders) {
        const QFileInfoList files
            = QDir(sub.absoluteFilePath()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        qCDebug(lcCore) << sub.absoluteFilePath() << files.size();
        // "Category ~ Title.old": the title ends at the base name's first dot.
        const QString baseName = sub.fileName().section(QLatin1Char('.'), 0, 0);
        // Subfolder "Legal ~ Permit.old" gives base name "Legal ~ Permit", category "Legal" and
        // title "Permit"; "Docs", with no separator, gives category "Docs" and an empty title.
        const int cut = baseName.indexOf(kSeparator);
        QStringList paths;
        for (const QFileInfo& file : files)
            paths.append(file.absoluteFilePath());
        list.append(QVariantMap {
            { QStringLiteral("category"), cut < 0 ? baseName : baseName.left(cut) },
            { QStringLiteral("title"), cut < 0 ? QString() : baseName.mid(cut + kSeparator.size()) },
            { QStringLiteral("files"), paths },
        });
    }
    return list;
}

QString ServiceForms::technicalInformationJson(const QString& folder)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(technicalInformation(folder))).toJson(QJsonDocument::Compact));
}
