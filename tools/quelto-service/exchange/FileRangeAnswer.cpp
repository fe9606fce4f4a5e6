/*
 * Serves a file with optional Range support, streaming the chosen span from disk in chunks.
 * askedRange parses a single-range header, answerFile picks the status, Content-Range and span,
 * and a ChunkSender copied into the content-provider callback reads each chunk at first+offset.
 * FileServing can make the answer ignore Range, shift the start, stop early, pause between chunks
 * or leave out Content-Length.
 */
#include "FileRangeAnswer.h"

#include <httplib.h>

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

struct AskedRange {
    qint64 first = -1; // -1: no usable Range header
    qint64 last = -1; // -1: to the end
};

// "bytes=N-" or "bytes=N-M"; other forms (suffix ranges, several ranges) are answered whole.
AskedRange askedRange(const httplib::Request& req)
{
    AskedRange range;
    if (!req.has_header("Range"))
        return range;
    // Only one range with an explicit start matches: "bytes=10-" gives first 10 and last -1, while
    // "bytes=-5" matches nothing, so the file is answered whole.
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch match = form.match(QString::fromStdString(req.get_header_value("Range")));
    if (!match.hasMatch())
        return range;
    range.first = match.captured(1).toLongLong();
    if (!match.captured(2).isEmpty())
        range.last = match.captured(2).toLongLong();
    // A reversed range such as "bytes=9-3" is dropped, so the file is sent whole rather than
    // refused.
    if (range.last >= 0 && range.last < range.first)
        return AskedRange();
    return range;
}

// Sends the bytes from `first` on in chunks, pausing and hanging up as the serving asks.
class ChunkSender {
public:
    ChunkSender(const QString& filePath, qint64 first, qint64 length, const FileServing& how)
        : m_file(std::make_shared<QFile>(filePath))
        , m_first(first)
        , m_length(length)
        , m_how(how)
    {
        m_file->open(QIODevice::ReadOnly);
    }

    // Called with the offset already sent; false makes httplib abandon the response. With cutAfter
    // 100 and a 64 KiB chunk, the first call sends 100 bytes and the next returns false.
    bool send(qint64 offset, httplib::DataSink& sink) const
    {
        if (m_how.cutAfter >= 0 && offset >= m_how.cutAfter)
            return false;
        qint64 want = std::min<qint64>(m_how.chunkSize, m_length - offset);
        if (m_how.cutAfter >= 0)
            want = std::min(want, m_how.cutAfter - offset);
        if (want <= 0 || !m_file->seek(m_first + offset))
            return false;
        const QByteArray chunk = m_file->read(want);
        if (chunk.isEmpty()) {
            sink.done();
            return true;
        }
        if (!sink.write(chunk.constData(), static_cast<size_t>(chunk.size())))
            return false;
        // In chunked mode done() ends the body; with an announced length httplib stops after that
        // many bytes.
        if (offset + chunk.size() >= m_length && !m_how.announceLength)
            sink.done();
        if (m_how.chunkDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_how.chunkDelayMs));
        return true;
    }

private:
    std::shared_ptr<QFile> m_file;
    qint64 m_first;
    qint64 m_length;
    FileServing m_how;
};

} // namespace

void answerFile(const httplib::Request& req, httplib::Response& res, const QString& filePath, const FileServing& how,
    const std::string& contentType)
{
    // This answer chooses its own range; httplib would otherwise cut the body to the asked
    // range a second time.
    const_cast<httplib::Request&>(req).ranges.clear();
    QFile file(filePath);
    if (!file.exists()) {
        res.status = 404;
        res.set_content("no such file", "text/plain");
        return;
    }
    const qint64 size = file.size();
    const AskedRange asked = how.honourRange ? askedRange(req) : AskedRange();
    // With no usable Range, first is -1, so only a real start at or past the end gets 416.
    if (asked.first >= size) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    qint64 first = 0;
    qint64 last = size - 1;
    res.status = 200;
    if (asked.first >= 0) {
        // The shift moves the served start, and both ends are clamped to the last byte: size 100,
        // asked 90-95, shift 20 gives first min(110, 99) = 99 and last max(99, min(115, 99)) = 99.
        first = std::min(asked.first + how.wrongRangeShift, size - 1);
        if (asked.last >= 0)
            last = std::max(first, std::min(asked.last + how.wrongRangeShift, size - 1));
        res.status = 206;
        res.set_header("Content-Range",
            "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    }
    res.set_header("Accept-Ranges", "bytes");
    const qint64 length = size == 0 ? 0 : last - first + 1;
    const ChunkSender sender(filePath, first, length, how);
    if (length == 0) {
        res.set_content(std::string(), contentType);
    } else if (how.announceLength) {
        res.set_content_provider(
            static_cast<size_t>(length), contentType, [sender](size_t offset, size_t, httplib::DataSink& sink) {
                return sender.send(static_cast<qint64>(offset), sink);
            });
    } else {
        res.set_chunked_content_provider(contentType, [sender](size_t offset, httplib::DataSink& sink) {
            return sender.send(static_cast<qint64>(offset), sink);
        });
    }
}
