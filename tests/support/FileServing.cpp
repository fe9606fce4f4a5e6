#include "FileServing.h"

#include <httplib.h>

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const char* const octetStream = "application/octet-stream";

// The first byte of a "bytes=N-" or "bytes=N-M" request, or -1 when there is none.
qint64 askedFirstByte(const httplib::Request& req)
{
    if (!req.has_header("Range"))
        return -1;
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d+)-\\d*$"));
    const QRegularExpressionMatch match = form.match(QString::fromStdString(req.get_header_value("Range")));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Sends the bytes from `first` on in chunks, pausing and hanging up as the serving asks.
class ChunkSender {
public:
    ChunkSender(const QString& filePath, qint64 first, const FileServing& how)
        : m_file(std::make_shared<QFile>(filePath))
        , m_first(first)
        , m_how(how)
    {
        m_file->open(QIODevice::ReadOnly);
    }

    bool send(qint64 offset, httplib::DataSink& sink) const
    {
        if (m_how.cutAfter >= 0 && offset >= m_how.cutAfter)
            return false;
        qint64 want = m_how.chunkSize;
        if (m_how.cutAfter >= 0)
            want = std::min(want, m_how.cutAfter - offset);
        if (!m_file->seek(m_first + offset))
            return false;
        const QByteArray chunk = m_file->read(want);
        if (chunk.isEmpty()) {
            sink.done();
            return true;
        }
        if (!sink.write(chunk.constData(), static_cast<size_t>(chunk.size())))
            return false;
        if (m_how.chunkDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_how.chunkDelayMs));
        return true;
    }

private:
    std::shared_ptr<QFile> m_file;
    qint64 m_first;
    FileServing m_how;
};

} // namespace

void serveFile(StandInService& service, const QString& path, const QString& filePath, const FileServing& how)
{
    service.setRawHandler(path, [filePath, how](const httplib::Request& req, httplib::Response& res) {
        const qint64 size = QFile(filePath).size();
        const qint64 asked = how.honourRange ? askedFirstByte(req) : -1;
        // This answer chooses its own range; httplib would otherwise cut the body to the
        // asked range a second time.
        const_cast<httplib::Request&>(req).ranges.clear();
        if (!QFile::exists(filePath)) {
            res.status = 404;
            res.set_content("no such file", "text/plain");
            return;
        }
        if (asked >= size) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        qint64 first = 0;
        res.status = 200;
        if (asked >= 0) {
            first = std::min(asked + how.wrongRangeShift, size - 1);
            res.status = 206;
            res.set_header("Content-Range",
                "bytes " + std::to_string(first) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
        }
        const ChunkSender sender(filePath, first, how);
        if (how.announceLength) {
            res.set_content_provider(static_cast<size_t>(size - first), octetStream,
                [sender](size_t offset, size_t, httplib::DataSink& sink) {
                    return sender.send(static_cast<qint64>(offset), sink);
                });
        } else {
            res.set_chunked_content_provider(octetStream, [sender](size_t offset, httplib::DataSink& sink) {
                return sender.send(static_cast<qint64>(offset), sink);
            });
        }
    });
}

QString writePatternFile(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QRandomGenerator generator(seed);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        const qint64 n = std::min<qint64>(block.size(), size - written);
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block.constData(), n) != n)
            return QString();
        written += n;
    }
    return file.flush() ? path : QString();
}
