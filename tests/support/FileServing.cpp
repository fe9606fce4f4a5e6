#include "FileServing.h"

#include <httplib.h>

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

void serveFile(StandInService& service, const QString& path, const QString& filePath, const FileServing& how)
{
    // As a raw handler this replaces any Handler set for the path.
    service.setRawHandler(path,
        [filePath, how](const httplib::Request& req, httplib::Response& res) { answerFile(req, res, filePath, how); });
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
        // The whole 1 MiB block is refilled each pass, even when fewer bytes are written. Example:
        // 2.5 MiB is written as 1, 1 and 0.5 MiB, so a shorter file with the same seed is a prefix
        // of a longer one.
        generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block.constData(), n) != n)
            return QString();
        written += n;
    }
    return file.flush() ? path : QString();
}
