#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace httplib {
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

// The upload side of the stand-in service. It reads a package upload as the client streams
// it (a multipart form with the part "hash" and the part "file", or the bare package with
// the headers "Quelto-File-Name" and "Quelto-Hash"), keeps the file on disk, compares the
// MD5 of the bytes it received with the "hash" it was given, and answers like the service:
// {"status": "ok"} or {"status": "error", "message": ...}. A plan per file name makes it
// refuse, fail with an HTTP status, read slowly, answer late or cut the connection.
class UploadReceiver {
public:
    struct Upload {
        QString target; // path and query as sent
        QUrl url;
        bool multipart = false;
        QStringList partNames; // in the order the parts arrived
        QMap<QString, QByteArray> fields; // every part but "file"
        QString hash; // the "hash" part or the Quelto-Hash header
        QString fileName;
        QString storedPath;
        qint64 size = 0;
        QString receivedMd5;
        bool complete = false; // the body arrived to its end
        int status = 0;
        QByteArray answer;
    };

    enum class Outcome { Accept, Refuse, HttpError, Cut };
    struct Plan {
        Outcome outcome = Outcome::Accept;
        QString message; // Refuse and HttpError: the answer's "message"
        int status = 500; // HttpError
        qint64 cutAfter = 0; // Cut: bytes of the file read before the connection drops
        qint64 bytesPerSecond = 0; // reading speed of the file; 0 is as fast as it comes
        int answerDelayMs = 0; // a pause before answering
        bool keepFile = true; // false: only the checksum of the file is kept
        // While it holds true, the file is read no further: the client's transfer stays
        // under way, whatever the sockets can buffer, until the test lets it go on.
        std::shared_ptr<std::atomic<bool>> held;
    };
    // Chooses the plan of an upload by its file name; every upload is accepted without one.
    using Planner = std::function<Plan(const QString& fileName)>;

    // Keeps received files in the folder, or in a private temporary one when none is given.
    explicit UploadReceiver(const QString& folder = QString());

    void setPlanner(Planner planner);
    // The uploads seen so far, finished or broken off, in the order they ended.
    QList<Upload> uploads() const;
    // The uploads whose body arrived to its end.
    QList<Upload> completeUploads() const;

    // Reads one request through the server's content reader and answers it.
    void handle(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader);

private:
    Plan planFor(const QString& fileName) const;
    QString nextStoredPath(const QString& fileName);
    void answer(
        Upload& upload, const Plan& plan, bool fileSeen, httplib::Response& response, const httplib::Request& request);

    QTemporaryDir m_temporary;
    QString m_folder;
    mutable std::mutex m_lock;
    Planner m_planner;
    QList<Upload> m_uploads;
    int m_counter = 0;
};
