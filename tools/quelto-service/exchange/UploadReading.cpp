/*
 * Streams one upload body to disk while computing its MD5, from a multipart form or from a raw
 * body with name and hash headers. read builds a Reading that holds the result, the open file and
 * the running hash, passes it to readMultipart or readRaw, then closes the file and records the
 * hex digest. openFile asks the Destination callback where the bytes go, and receivePiece writes,
 * hashes, counts and reports progress for each piece.
 */
#include "UploadReading.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The 1 MiB cap applies to each non-file field on its own.
constexpr qint64 kFieldLimit = 1 << 20;

struct Reading {
    Reading(const UploadReading::Destination& destination, const UploadReading::Progress& progress)
        : destination(destination)
        , progress(progress)
    {
    }
    UploadReading::Result result;
    // Both callbacks are held by reference; they belong to the caller of read and live for the
    // whole reading.
    const UploadReading::Destination& destination;
    const UploadReading::Progress& progress;
    QFile file;
    QCryptographicHash md5 { QCryptographicHash::Md5 };
    QString part;
};

bool openFile(Reading& reading)
{
    reading.result.fileSeen = true;
    QString path;
    if (!reading.destination(reading.result.fileName, &path))
        return false;
    reading.result.storedPath = path;
    // An empty path opens no file; receivePiece then only hashes and counts the bytes.
    if (path.isEmpty())
        return true;
    reading.file.setFileName(path);
    if (reading.file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    reading.result.writeFailed = true;
    return false;
}

bool receivePiece(Reading& reading, const char* data, size_t length)
{
    const qint64 n = static_cast<qint64>(length);
    if (reading.file.isOpen() && reading.file.write(data, n) != n) {
        reading.result.writeFailed = true;
        return false;
    }
    reading.md5.addData(data, static_cast<int>(length));
    reading.result.size += n;
    // Without a Progress callback the reading is never broken off here.
    return !reading.progress || reading.progress(reading.result.size);
}

bool readMultipart(Reading& reading, const httplib::ContentReader& reader)
{
    auto header = [&](const httplib::MultipartFormData& part) {
        reading.part = QString::fromStdString(part.name);
        reading.result.partNames.append(reading.part);
        if (reading.part != QLatin1String("file"))
            return true;
        // A second "file" part would overwrite the first one's bytes under the same hash.
        if (reading.result.fileSeen)
            return false;
        reading.result.fileName = QString::fromStdString(part.filename);
        return openFile(reading);
    };
    auto content = [&](const char* data, size_t length) {
        if (reading.part == QLatin1String("file"))
            return receivePiece(reading, data, length);
        // Pieces of one field accumulate under its name, so a repeated field name appends to the
        // earlier value.
        QByteArray& value = reading.result.fields[reading.part];
        if (value.size() + static_cast<qint64>(length) > kFieldLimit)
            return false;
        value.append(data, static_cast<int>(length));
        return true;
    };
    const bool complete = reader(header, content);
    // The hash field is read after the reader returns, so a "hash" part may come before or after
    // the file.
    reading.result.hash = QString::fromUtf8(reading.result.fields.value(QStringLiteral("hash")));
    return complete;
}

bool readRaw(Reading& reading, const httplib::Request& request, const httplib::ContentReader& reader)
{
    reading.result.fileName = QString::fromUtf8(
        QByteArray::fromPercentEncoding(QByteArray::fromStdString(request.get_header_value("Quelto-File-Name"))));
    reading.result.hash = QString::fromStdString(request.get_header_value("Quelto-Hash"));
    if (!openFile(reading))
        return false;
    return reader([&](const char* data, size_t length) { return receivePiece(reading, data, length); });
}

} // namespace

UploadReading::Result UploadReading::read(const httplib::Request& request, const httplib::ContentReader& reader,
    const Destination& destination, const Progress& progress)
{
    Reading reading(destination, progress);
    reading.result.multipart = request.is_multipart_form_data();
    reading.result.complete
        = reading.result.multipart ? readMultipart(reading, reader) : readRaw(reading, request, reader);
    reading.file.close();
    // The digest is recorded for incomplete or refused uploads too, and covers only the bytes that
    // arrived.
    reading.result.receivedMd5 = QString::fromLatin1(reading.md5.result().toHex());
    return reading.result;
}

bool UploadReading::hashMatches(const Result& result)
{
    // An empty announced hash never matches; case is ignored, so an upper-case hex hash from the
    // client is accepted.
    return !result.hash.isEmpty() && result.hash.compare(result.receivedMd5, Qt::CaseInsensitive) == 0;
}

QByteArray UploadReading::statusAnswer(const QString& status, const QString& message)
{
    QJsonObject object { { QStringLiteral("status"), status } };
    if (!message.isNull())
        object.insert(QStringLiteral("message"), message);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
