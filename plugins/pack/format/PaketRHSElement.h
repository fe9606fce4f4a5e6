#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

class ByteReader;

namespace Odb2DataSpace {

// One decoded element of a package header: its tag, its value (bytes, integer, Latin-1
// text or boolean) or, for a sequence, its nested elements.
struct DataAsVariant {
    int tag = -1;
    QVariant value;
    QVector<DataAsVariant> children;
    // The bytes that followed the element in the buffer it was decoded from.
    QByteArray rest;

    QByteArray bytes() const { return value.toByteArray(); }
    quint64 integer() const { return value.toULongLong(); }
    QString text() const { return value.toString(); }
};

} // namespace Odb2DataSpace

Q_DECLARE_METATYPE(Odb2DataSpace::DataAsVariant)

// The element encoding of packages: tag varint, length varint, value.
namespace PaketRHSElement {

QByteArray varint(quint64 value);
QByteArray element(quint8 tag, const QByteArray& value);
QByteArray bytes(const QByteArray& value);
// Little-endian with the fewest bytes needed (an empty value for 0), or at least minBytes.
QByteArray integer(quint64 value, int minBytes = 0);
QByteArray text(const QString& value);
QByteArray boolean(bool value);
QByteArray sequence(const QByteArray& encodedChildren);

// Decodes one element at the reader's position. False on a short buffer (reader.truncated())
// or on malformed content; the reader's error names the field.
[[nodiscard]] bool decode(ByteReader& reader, Odb2DataSpace::DataAsVariant& out, int depth = 0);

// Decodes one element from the start of a buffer and keeps the bytes after it in `rest`.
[[nodiscard]] bool decode(const QByteArray& buffer, Odb2DataSpace::DataAsVariant& out, QString* error = nullptr);

void registerMetaType();

} // namespace PaketRHSElement
