#pragma once

#include <QByteArray>
#include <QString>

// Reads integers and byte runs from bytes held in memory. Every read names the field it
// wants; a short read keeps the field, the wanted and the found size for the error text,
// and tells a caller that more bytes might complete the read (truncated()).
class ByteReader {
public:
    explicit ByteReader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }

    [[nodiscard]] bool readByte(quint8& out, const char* field);
    // Unsigned, seven bits per byte, least significant group first.
    [[nodiscard]] bool readVarint(quint64& out, const char* field);
    [[nodiscard]] bool readBytes(qint64 count, QByteArray& out, const char* field);

    qint64 position() const { return m_pos; }
    qint64 remaining() const { return m_bytes.size() - m_pos; }
    // True when the last failure was running out of bytes (not malformed content).
    bool truncated() const { return m_truncated; }
    QString error() const { return m_error; }
    // Records a content error found by the caller (not a short read).
    void fail(const QString& why);

private:
    bool shortRead(const char* field, qint64 wanted);

    const QByteArray m_bytes;
    qint64 m_pos = 0;
    bool m_truncated = false;
    QString m_error;
};
