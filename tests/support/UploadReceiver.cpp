#include "UploadReceiver.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

struct UploadReceiver::Reading {
    Upload upload;
    int localPort = -1;
    int remotePort = -1;
    Plan plan;
    QFile file;
    QCryptographicHash md5 { QCryptographicHash::Md5 };
    QElapsedTimer clock;
    QString part;
    bool fileSeen = false;
};

namespace {

constexpr qint64 kFieldLimit = 1 << 20;

QByteArray statusAnswer(const QString& status, const QString& message = QString())
{
    QJsonObject object { { QStringLiteral("status"), status } };
    if (!message.isNull())
        object.insert(QStringLiteral("message"), message);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return -1;
}

// The server hands its handlers no socket, so the connection is found among the process's
// open sockets by its two ports and shut down: the client sees it drop mid-transfer.
void dropConnection(int localPort, int remotePort)
{
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        sockaddr_storage peer {};
        sockaddr_storage own {};
        socklen_t peerLength = sizeof peer;
        socklen_t ownLength = sizeof own;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0
            || getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0)
            continue;
        if (portOf(peer) == remotePort && portOf(own) == localPort)
            shutdown(fd, SHUT_RDWR);
    }
}

QString storedName(int index, const QString& fileName)
{
    QString safe = fileName;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._{}-]")), QStringLiteral("_"));
    return QStringLiteral("%1-%2").arg(index).arg(safe.isEmpty() ? QStringLiteral("unnamed") : safe);
}

} // namespace

UploadReceiver::UploadReceiver(const QString& folder)
    : m_folder(folder.isEmpty() ? m_temporary.path() : folder)
{
}

void UploadReceiver::setPlanner(Planner planner)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_planner = std::move(planner);
}

QList<UploadReceiver::Upload> UploadReceiver::uploads() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uploads;
}

QList<UploadReceiver::Upload> UploadReceiver::completeUploads() const
{
    QList<Upload> out;
    for (const Upload& upload : uploads()) {
        if (upload.complete)
            out.append(upload);
    }
    return out;
}

UploadReceiver::Plan UploadReceiver::planFor(const QString& fileName) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_planner ? m_planner(fileName) : Plan();
}

void UploadReceiver::handle(
    const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader)
{
    Reading reading;
    reading.upload.target = QString::fromStdString(request.target);
    reading.upload.url = QUrl::fromEncoded("http://" + QByteArray::fromStdString(request.get_header_value("Host"))
        + QByteArray::fromStdString(request.target));
    reading.upload.multipart = request.is_multipart_form_data();
    reading.localPort = request.local_port;
    reading.remotePort = request.remote_port;
    reading.clock.start();
    reading.upload.complete
        = reading.upload.multipart ? readMultipart(reading, reader) : readRaw(reading, request, reader);
    reading.file.close();
    reading.upload.receivedMd5 = QString::fromLatin1(reading.md5.result().toHex());
    answer(reading, response);
    std::lock_guard<std::mutex> guard(m_lock);
    m_uploads.append(reading.upload);
}

namespace {

// Writes a piece of the file, keeping to the plan's speed and cut.
bool receiveFilePiece(UploadReceiver::Upload& upload, const UploadReceiver::Plan& plan, QFile& file,
    QCryptographicHash& md5, const QElapsedTimer& clock, const char* data, size_t length)
{
    while (plan.held && *plan.held)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (plan.keepFile && file.write(data, static_cast<qint64>(length)) != static_cast<qint64>(length))
        return false;
    md5.addData(data, static_cast<int>(length));
    upload.size += static_cast<qint64>(length);
    if (plan.outcome == UploadReceiver::Outcome::Cut && upload.size >= plan.cutAfter)
        return false;
    if (plan.bytesPerSecond > 0) {
        const qint64 due = upload.size * 1000 / plan.bytesPerSecond - clock.elapsed();
        if (due > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(due));
    }
    return true;
}

} // namespace

bool UploadReceiver::openFile(Reading& reading)
{
    reading.fileSeen = true;
    reading.plan = planFor(reading.upload.fileName);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        reading.upload.storedPath = m_folder + QLatin1Char('/') + storedName(m_counter++, reading.upload.fileName);
    }
    if (!reading.plan.keepFile) {
        reading.upload.storedPath.clear();
        return true;
    }
    reading.file.setFileName(reading.upload.storedPath);
    return reading.file.open(QIODevice::WriteOnly);
}

bool UploadReceiver::readMultipart(Reading& reading, const httplib::ContentReader& reader)
{
    auto header = [&](const httplib::MultipartFormData& part) {
        reading.part = QString::fromStdString(part.name);
        reading.upload.partNames.append(reading.part);
        if (reading.part != QLatin1String("file"))
            return true;
        reading.upload.fileName = QString::fromStdString(part.filename);
        return openFile(reading);
    };
    auto content = [&](const char* data, size_t length) {
        if (reading.part == QLatin1String("file"))
            return receiveFilePiece(
                reading.upload, reading.plan, reading.file, reading.md5, reading.clock, data, length);
        QByteArray& value = reading.upload.fields[reading.part];
        if (value.size() + static_cast<qint64>(length) > kFieldLimit)
            return false;
        value.append(data, static_cast<int>(length));
        return true;
    };
    const bool complete = reader(header, content);
    reading.upload.hash = QString::fromUtf8(reading.upload.fields.value(QStringLiteral("hash")));
    return complete;
}

bool UploadReceiver::readRaw(Reading& reading, const httplib::Request& request, const httplib::ContentReader& reader)
{
    reading.upload.fileName = QString::fromUtf8(
        QByteArray::fromPercentEncoding(QByteArray::fromStdString(request.get_header_value("Quelto-File-Name"))));
    reading.upload.hash = QString::fromStdString(request.get_header_value("Quelto-Hash"));
    if (!openFile(reading))
        return false;
    return reader([&](const char* data, size_t length) {
        return receiveFilePiece(reading.upload, reading.plan, reading.file, reading.md5, reading.clock, data, length);
    });
}

void UploadReceiver::answer(Reading& reading, httplib::Response& response)
{
    Upload& upload = reading.upload;
    if (reading.plan.answerDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(reading.plan.answerDelayMs));
    if (!upload.complete || reading.plan.outcome == Outcome::Cut) {
        // No answer at all: the connection goes down in the middle of the upload.
        dropConnection(reading.localPort, reading.remotePort);
        return;
    }
    int status = 200;
    if (!reading.fileSeen)
        upload.answer = statusAnswer(QStringLiteral("error"), QStringLiteral("the part \"file\" is missing"));
    else if (reading.plan.outcome == Outcome::Refuse)
        upload.answer = statusAnswer(QStringLiteral("error"), reading.plan.message);
    else if (reading.plan.outcome == Outcome::HttpError) {
        status = reading.plan.status;
        upload.answer = statusAnswer(QStringLiteral("error"), reading.plan.message);
    } else if (upload.hash.compare(upload.receivedMd5, Qt::CaseInsensitive) != 0)
        upload.answer = statusAnswer(QStringLiteral("error"), QStringLiteral("hash mismatch"));
    else
        upload.answer = statusAnswer(QStringLiteral("ok"));
    upload.status = status;
    response.status = status;
    response.set_content(upload.answer.toStdString(), "application/json");
}

httplib::Request UploadReceiver::readWhole(const httplib::Request& request, const httplib::ContentReader& reader)
{
    httplib::Request whole = request;
    if (request.is_multipart_form_data()) {
        auto current = whole.files.end();
        reader(
            [&](const httplib::MultipartFormData& part) {
                current = whole.files.emplace(part.name, part);
                return true;
            },
            [&](const char* data, size_t length) {
                current->second.content.append(data, length);
                return true;
            });
    } else {
        reader([&](const char* data, size_t length) {
            whole.body.append(data, length);
            return true;
        });
    }
    return whole;
}
