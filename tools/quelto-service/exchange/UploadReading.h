#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace httplib {
struct Request;
class ContentReader;
} // namespace httplib

// Reads one package upload as the client streams it: a multipart form whose part "file"
// carries the package and whose other parts are form fields (each at most 1 MiB), or the
// bare package with the headers "Quelto-File-Name" and "Quelto-Hash". The package goes to
// disk as it arrives, and its MD5 is computed on the way, so packages of any size fit.
class UploadReading {
public:
    struct Result {
        bool multipart = false;
        QStringList partNames; // in the order the parts arrived
        QMap<QString, QByteArray> fields; // every part but "file"
        QString hash; // the "hash" part or the Quelto-Hash header
        QString fileName; // as the client named it
        QString storedPath; // where the bytes went; "" when only their checksum was kept
        bool fileSeen = false;
        bool writeFailed = false; // the disk refused the bytes
        qint64 size = 0;
        QString receivedMd5; // lower-case hexadecimal
        bool complete = false; // the body arrived to its end
    };
    // Chooses where the package goes once its name is known: sets *path (left "", only the
    // checksum is kept) and returns true, or returns false to refuse the upload.
    using Destination = std::function<bool(const QString& fileName, QString* path)>;
    // Called after every piece of the package with the bytes received so far; false breaks
    // the reading off.
    using Progress = std::function<bool(qint64 received)>;

    static Result read(const httplib::Request& request, const httplib::ContentReader& reader,
        const Destination& destination, const Progress& progress = Progress());

    // Whether the received bytes are the ones the client announced by "hash".
    static bool hashMatches(const Result& result);
    // The service's answer body: {"status": "ok"} or {"status": "error", "message": ...}.
    static QByteArray statusAnswer(const QString& status, const QString& message = QString());
};
