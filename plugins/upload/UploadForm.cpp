/*
 * Turns an upload task map into an UploadRequest after checking its address, package file and
 * checksum. For a multipart task, the head holds one part per task field, then the "hash" part and
 * the header of the "file" part, and the tail closes the boundary, so head, package and tail in
 * order form the whole body. A raw task gets no head or tail, only headers carrying the file name
 * and checksum.
 */
#include "UploadForm.h"

#include "UploadText.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

// Every part starts with the boundary line and a Content-Disposition naming the part. Callers
// append any further header text and the blank line.
QByteArray partHeader(const QByteArray& boundary, const QString& name)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + UploadForm::headerName(name) + "\"";
}

} // namespace

bool UploadForm::build(const QVariantMap& task, UploadRequest* out, QString* error)
{
    out->url = task.value(QStringLiteral("url")).toUrl();
    // The scheme is compared in lower case, so "HTTPS" passes; an address without a host fails
    // too.
    const QString scheme = out->url.scheme().toLower();
    if (!out->url.isValid() || out->url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        *error = UploaderText::tr("The upload address is not valid");
        return false;
    }
    out->filePath = task.value(QStringLiteral("document")).toString();
    const QFileInfo file(out->filePath);
    if (out->filePath.isEmpty() || !file.isFile()) {
        *error = UploaderText::tr("The package file does not exist");
        return false;
    }
    if (task.value(QStringLiteral("hash")).toString().isEmpty()) {
        *error = UploaderText::tr("The package checksum is missing");
        return false;
    }
    // A task without "isMultipart" is sent as a multipart form.
    if (task.value(QStringLiteral("isMultipart"), true).toBool())
        return buildMultipart(task, file.fileName(), out, error);
    buildRaw(task, file.fileName(), out);
    return true;
}

bool UploadForm::buildMultipart(const QVariantMap& task, const QString& fileName, UploadRequest* out, QString* error)
{
    const QByteArray boundary = newBoundary();
    QByteArray head;
    // Fields go in the order of the task's list, all before the hash and file parts. A single
    // field with an empty key fails the whole build.
    for (const QVariant& item : task.value(QStringLiteral("fields")).toList()) {
        const QVariantMap field = item.toMap();
        const QString key = field.value(QStringLiteral("key")).toString();
        if (key.isEmpty()) {
            *error = UploaderText::tr("Form field key is invalid");
            return false;
        }
        head += partHeader(boundary, key) + "\r\n\r\n" + fieldValue(field.value(QStringLiteral("value"))) + "\r\n";
    }
    head += partHeader(boundary, QStringLiteral("hash")) + "\r\n\r\n"
        + task.value(QStringLiteral("hash")).toString().toUtf8() + "\r\n";
    head += partHeader(boundary, QStringLiteral("file")) + "; filename=\"" + headerName(fileName)
        + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    out->head = head;
    // The tail's leading CRLF ends the package bytes, and the two trailing dashes close the form.
    out->tail = "\r\n--" + boundary + "--\r\n";
    out->contentType = "multipart/form-data; boundary=" + boundary;
    return true;
}

void UploadForm::buildRaw(const QVariantMap& task, const QString& fileName, UploadRequest* out)
{
    out->contentType = "application/octet-stream";
    // The file name is UTF-8, percent-encoded so any character fits in a header; the hash is sent
    // as Latin-1.
    out->headers.append({ "Quelto-File-Name", fileName.toUtf8().toPercentEncoding() });
    out->headers.append({ "Quelto-Hash", task.value(QStringLiteral("hash")).toString().toLatin1() });
}

// For example, the name a"b becomes a%22b; other characters, '%' included, pass unchanged.
QByteArray UploadForm::headerName(const QString& name)
{
    QByteArray out = name.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return out;
}

QByteArray UploadForm::fieldValue(const QVariant& value)
{
    const int type = value.userType();
    // A map, list or string list becomes one line of JSON, such as ["a","b"]. Everything else,
    // numbers and booleans included, uses QVariant's string form.
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList || type == QMetaType::QStringList)
        return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
    return value.toString().toUtf8();
}

QByteArray UploadForm::newBoundary()
{
    // Random enough that a package's bytes never contain it by chance.
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    // Sixteen random bytes give 32 hex characters after the fixed prefix.
    return "----QueltoUpload" + QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
}
