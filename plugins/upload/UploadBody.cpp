/*
 * Presents head, package file and tail as one seekable, read-only device. readData walks the three
 * regions in order from m_pos and serves the package part from m_unit, a window of at most
 * m_unitSize bytes that loadUnit refills whenever the position falls outside it. open must run
 * before reading, since it fixes m_fileSize, on which size() and every region boundary depend. A
 * failed load goes through fail, which clears the window and emits readFailed.
 */
#include "UploadBody.h"

#include "UploadLogging.h"
#include "UploadText.h"

#include <algorithm>
#include <cstring>

UploadBody::UploadBody(QByteArray head, const QString& filePath, QByteArray tail, qint64 unitSize, QObject* parent)
    : QIODevice(parent)
    , m_head(std::move(head))
    , m_tail(std::move(tail))
    , m_file(filePath)
    , m_unitSize(std::max<qint64>(1, unitSize))
{
}

bool UploadBody::open(OpenMode mode)
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        setErrorString(m_file.errorString());
        return false;
    }
    m_fileSize = m_file.size();
    // Opening again drops any cached window and restarts from the beginning.
    m_unitStart = -1;
    m_pos = 0;
    // Unbuffered: Qt reads exactly what it sends, and the only copy of the package in
    // memory is the current unit.
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

void UploadBody::close()
{
    m_file.close();
    m_unit = QByteArray();
    m_unitStart = -1;
    QIODevice::close();
}

qint64 UploadBody::size() const
{
    return m_head.size() + m_fileSize + m_tail.size();
}

bool UploadBody::seek(qint64 pos)
{
    if (pos < 0 || pos > size())
        return false;
    // m_pos is kept alongside QIODevice's own position because readData works from it.
    m_pos = pos;
    return QIODevice::seek(pos);
}

qint64 UploadBody::readData(char* data, qint64 maxSize)
{
    const qint64 headEnd = m_head.size();
    const qint64 fileEnd = headEnd + m_fileSize;
    qint64 done = 0;
    while (done < maxSize && m_pos < size()) {
        const char* from = nullptr;
        qint64 available = 0;
        if (m_pos < headEnd) {
            from = m_head.constData() + m_pos;
            available = headEnd - m_pos;
        } else if (m_pos < fileEnd) {
            const qint64 offset = m_pos - headEnd;
            // A new unit is loaded starting at the exact offset needed, not at a multiple of the
            // unit size: with a 200-byte head, position 300 loads file bytes from offset 100. If
            // loading fails after some bytes were copied, those bytes are still returned.
            if ((m_unitStart < 0 || offset < m_unitStart || offset >= m_unitStart + m_unit.size()) && !loadUnit(offset))
                return done > 0 ? done : -1;
            from = m_unit.constData() + (offset - m_unitStart);
            available = m_unitStart + m_unit.size() - offset;
        } else {
            from = m_tail.constData() + (m_pos - fileEnd);
            available = size() - m_pos;
        }
        const qint64 n = std::min(available, maxSize - done);
        std::memcpy(data + done, from, static_cast<size_t>(n));
        done += n;
        m_pos += n;
    }
    return done;
}

qint64 UploadBody::writeData(const char*, qint64)
{
    return -1;
}

bool UploadBody::loadUnit(qint64 fileOffset)
{
    // The last unit is shorter. With a 1 000 000-byte file and 65 536-byte units, a load at offset
    // 983 040 asks for 16 960 bytes.
    const qint64 wanted = std::min(m_unitSize, m_fileSize - fileOffset);
    if (!m_file.seek(fileOffset)) {
        fail(m_file.errorString());
        return false;
    }
    m_unit.resize(static_cast<int>(wanted));
    const qint64 got = m_file.read(m_unit.data(), wanted);
    if (got != wanted) {
        // The checksum and the announced length name the package as it was when the
        // upload began; sending other bytes would only be refused by the service.
        fail(got < 0 ? m_file.errorString() : UploaderText::tr("The package changed while it was being sent"));
        return false;
    }
    m_unitStart = fileOffset;
    return true;
}

void UploadBody::fail(const QString& reason)
{
    qCWarning(lcUpload) << "UploadBody::readData()"
                        << "read failed" << m_file.fileName() << reason;
    m_unitStart = -1;
    setErrorString(reason);
    emit readFailed(reason);
}
