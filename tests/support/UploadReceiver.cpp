/*
 * Serves upload requests one handle() call at a time, possibly from several server threads at
 * once. UploadReading parses the body and calls back twice: once for a destination when it meets
 * the file name, which also picks the plan, and with received byte counts, where followPlan holds,
 * throttles or cuts the read. The result is copied into an Upload record, answered by answer(),
 * and appended to the list. The planner, the counter and the list are shared, so every access to
 * them takes m_lock.
 */
#include "UploadReceiver.h"

#include "UploadReading.h"

#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Returns the port in host byte order for IPv4 and IPv6. Any other family gives -1, which never
// equals a request port, so such descriptors never match.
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
    // Each entry names a descriptor number. A descriptor that is not a connected socket fails
    // getpeername or getsockname and is skipped.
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
        // The request's local port is the server's side and its remote port is the client's, so
        // both must belong to the same socket. Shutting it down ends both directions without
        // closing the descriptor the server still owns.
        if (portOf(peer) == remotePort && portOf(own) == localPort)
            shutdown(fd, SHUT_RDWR);
    }
}

// Every character outside letters, digits, '.', '_', '{', '}' and '-' becomes '_', so the name can
// hold no '/' and stays one file in the folder. For example, index 3 with "a/b c.rhs" gives
// "3-a_b_c.rhs". The index prefix keeps equal names apart, and an empty name becomes "unnamed".
QString storedName(int index, const QString& fileName)
{
    QString safe = fileName;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._{}-]")), QStringLiteral("_"));
    return QStringLiteral("%1-%2").arg(index).arg(safe.isEmpty() ? QStringLiteral("unnamed") : safe);
}

// Keeps to the plan while the file comes in: held, slowed down or cut.
bool followPlan(const UploadReceiver::Plan& plan, const QElapsedTimer& clock, qint64 received)
{
    // Polls every 5 ms while the shared flag is set; a null held pointer never holds.
    while (plan.held && *plan.held)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Returning false tells the reader to stop. The check comes before throttling, so with
    // cutAfter 0 the first call already stops.
    if (plan.outcome == UploadReceiver::Outcome::Cut && received >= plan.cutAfter)
        return false;
    if (plan.bytesPerSecond > 0) {
        // Subtracts the time already elapsed from the time the bytes so far should have taken. For
        // example, at 100000 bytes per second, 50000 bytes are due at 500 ms, so after 200 ms
        // elapsed it sleeps 300 ms.
        const qint64 due = received * 1000 / plan.bytesPerSecond - clock.elapsed();
        if (due > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(due));
    }
    return true;
}

} // namespace

// m_temporary is declared before m_folder, so it is already constructed when its path is read
// here.
UploadReceiver::UploadReceiver(const QString& folder)
    : m_folder(folder.isEmpty() ? m_temporary.path() : folder)
{
}

void UploadReceiver::setPlanner(Planner planner)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_planner = std::move(planner);
}

// Returns a copy taken under the lock: a snapshot that server threads can keep appending after.
QList<UploadReceiver::Upload> UploadReceiver::uploads() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uploads;
}

// Filters the snapshot from uploads(), so the lock is not held during the loop.
QList<UploadReceiver::Upload> UploadReceiver::completeUploads() const
{
    QList<Upload> out;
    for (const Upload& upload : uploads()) {
        if (upload.complete)
            out.append(upload);
    }
    return out;
}

// The planner runs while m_lock is held, so it must not call members that lock, such as
// setPlanner, because std::mutex is not recursive.
UploadReceiver::Plan UploadReceiver::planFor(const QString& fileName) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_planner ? m_planner(fileName) : Plan();
}

// The counter advances under the lock, so concurrent uploads of the same file name still get
// different stored names.
QString UploadReceiver::nextStoredPath(const QString& fileName)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_folder + QLatin1Char('/') + storedName(m_counter++, fileName);
}

void UploadReceiver::handle(
    const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader)
{
    // If the reader never asks for a destination, plan stays the default Accept plan.
    Plan plan;
    QElapsedTimer clock;
    clock.start();
    // followPlan captures plan by reference, so choosing the plan here governs the file bytes that
    // follow. A name is taken from the counter even when keepFile is false; *path is then left
    // untouched.
    const auto destination = [&](const QString& fileName, QString* path) {
        plan = planFor(fileName);
        const QString stored = nextStoredPath(fileName);
        if (plan.keepFile)
            *path = stored;
        return true;
    };
    const UploadReading::Result read = UploadReading::read(
        request, reader, destination, [&](qint64 received) { return followPlan(plan, clock, received); });

    Upload upload;
    upload.target = QString::fromStdString(request.target);
    // The URL is rebuilt from the Host header and the target, so a test can compare its query.
    upload.url = QUrl::fromEncoded("http://" + QByteArray::fromStdString(request.get_header_value("Host"))
        + QByteArray::fromStdString(request.target));
    upload.multipart = read.multipart;
    upload.partNames = read.partNames;
    upload.fields = read.fields;
    upload.hash = read.hash;
    upload.fileName = read.fileName;
    upload.storedPath = read.storedPath;
    upload.size = read.size;
    upload.receivedMd5 = read.receivedMd5;
    upload.complete = read.complete;
    // answer() fills upload.status and upload.answer before the record is stored, and the lock is
    // taken only for the append.
    answer(upload, plan, read.fileSeen, response, request);
    std::lock_guard<std::mutex> guard(m_lock);
    m_uploads.append(upload);
}

void UploadReceiver::answer(
    Upload& upload, const Plan& plan, bool fileSeen, httplib::Response& response, const httplib::Request& request)
{
    // The delay applies before every outcome, the cut included.
    if (plan.answerDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(plan.answerDelayMs));
    // In this branch status and answer keep their defaults and no response content is set.
    if (!upload.complete || plan.outcome == Outcome::Cut) {
        // No answer at all: the connection goes down in the middle of the upload.
        dropConnection(request.local_port, request.remote_port);
        return;
    }
    int status = 200;
    // Checked in order: a missing file part, a planned refusal, a planned HTTP error, then the
    // hash. Only HttpError changes the status from 200. The MD5 comparison ignores case.
    if (!fileSeen)
        upload.answer
            = UploadReading::statusAnswer(QStringLiteral("error"), QStringLiteral("the part \"file\" is missing"));
    else if (plan.outcome == Outcome::Refuse)
        upload.answer = UploadReading::statusAnswer(QStringLiteral("error"), plan.message);
    else if (plan.outcome == Outcome::HttpError) {
        status = plan.status;
        upload.answer = UploadReading::statusAnswer(QStringLiteral("error"), plan.message);
    } else if (upload.hash.compare(upload.receivedMd5, Qt::CaseInsensitive) != 0)
        upload.answer = UploadReading::statusAnswer(QStringLiteral("error"), QStringLiteral("hash mismatch"));
    else
        upload.answer = UploadReading::statusAnswer(QStringLiteral("ok"));
    upload.status = status;
    response.status = status;
    response.set_content(upload.answer.toStdString(), "application/json");
}
