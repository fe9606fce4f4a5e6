/*
 * Implements ByteReader's bounded reads over its in-memory bytes. Each single read checks
 * remaining() before it advances m_pos. A failed readVarint() may still have consumed the bytes it
 * read before failing.
 */
#include "ByteReader.h"

#include "PaketRHSFormat.h"

bool ByteReader::shortRead(const char* field, qint64 wanted)
{
    m_truncated = true;
    m_error = QStringLiteral("%1: wanted %2 bytes, found %3").arg(QLatin1String(field)).arg(wanted).arg(remaining());
    return false;
}

void ByteReader::fail(const QString& why)
{
    m_truncated = false;
    m_error = why;
}

bool ByteReader::readByte(quint8& out, const char* field)
{
    if (remaining() < 1)
        return shortRead(field, 1);
    out = static_cast<quint8>(m_bytes.at(static_cast<int>(m_pos)));
    ++m_pos;
    return true;
}

bool ByteReader::readVarint(quint64& out, const char* field)
{
    out = 0;
    for (int i = 0; i < PaketRHSFormat::MaxVarintBytes; ++i) {
        quint8 byte = 0;
        if (!readByte(byte, field))
            return false;
        // Group i fills bits 7i to 7i+6; bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300.
        out |= static_cast<quint64>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0)
            return true;
    }
    // Running past MaxVarintBytes is malformed content rather than a short read, so truncated() is
    // false afterwards.
    fail(QStringLiteral("%1: number longer than %2 bytes")
             .arg(QLatin1String(field))
             .arg(PaketRHSFormat::MaxVarintBytes));
    return false;
}

bool ByteReader::readBytes(qint64 count, QByteArray& out, const char* field)
{
    if (count < 0 || count > remaining())
        return shortRead(field, count);
    // mid() takes count bytes from the current position; the check above keeps the range inside
    // m_bytes.
    out = m_bytes.mid(static_cast<int>(m_pos), static_cast<int>(count));
    m_pos += count;
    return true;
}
