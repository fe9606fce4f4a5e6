/*
 * Encodes header values as elements (tag varint, length varint, value bytes) and decodes them back
 * into DataAsVariant trees. The encoders nest by concatenation: sequence wraps children that are
 * already encoded, so a category is built from the inside out. Decoding reads the tag and length
 * through a ByteReader and checks the length against the header limit. It then turns the value
 * into bytes, an integer, Latin-1 text, a boolean or, for a sequence, children decoded one level
 * deeper from a reader of their own. Failures are recorded on the reader, whose error callers pass
 * on.
 */
#include "PaketRHSElement.h"

#include "ByteReader.h"
#include "PaketRHSFormat.h"

using Odb2DataSpace::DataAsVariant;

namespace PaketRHSElement {

namespace {
    // Sequences nest two levels in a package; deeper nesting is damage, not a format feature.
    constexpr int MaxDepth = 8;
} // namespace

// Seven bits go in each byte, lowest first, with the high bit set on every byte but the last: 300
// gives AC 02. 0 still gives one byte, 00, because the loop body runs once.
QByteArray varint(quint64 value)
{
    QByteArray out;
    do {
        quint8 byte = static_cast<quint8>(value & 0x7F);
        value >>= 7;
        if (value != 0)
            byte |= 0x80;
        out.append(static_cast<char>(byte));
    } while (value != 0);
    return out;
}

QByteArray element(quint8 tag, const QByteArray& value)
{
    return varint(tag) + varint(static_cast<quint64>(value.size())) + value;
}

QByteArray bytes(const QByteArray& value)
{
    return element(PaketRHSFormat::TagBytes, value);
}

// Bytes are appended lowest first until the value is used up and minBytes is reached. 0x1234 with
// minBytes 4 gives 34 12 00 00; 0 with no minimum gives an empty value.
QByteArray integer(quint64 value, int minBytes)
{
    QByteArray le;
    while (value != 0 || le.size() < minBytes) {
        le.append(static_cast<char>(value & 0xFF));
        value >>= 8;
    }
    return element(PaketRHSFormat::TagInteger, le);
}

QByteArray text(const QString& value)
{
    return element(PaketRHSFormat::TagText, value.toLatin1());
}

QByteArray boolean(bool value)
{
    return element(PaketRHSFormat::TagBoolean, QByteArray(1, value ? '\x01' : '\x00'));
}

QByteArray sequence(const QByteArray& encodedChildren)
{
    return element(PaketRHSFormat::TagSequence, encodedChildren);
}

namespace {

    bool decodeValue(ByteReader& reader, quint64 tag, const QByteArray& value, DataAsVariant& out, int depth)
    {
        switch (tag) {
        case PaketRHSFormat::TagBytes:
            out.value = value;
            return true;
        case PaketRHSFormat::TagInteger: {
            if (value.size() > 8) {
                reader.fail(QStringLiteral("integer: at most 8 bytes, found %1").arg(value.size()));
                return false;
            }
            quint64 n = 0;
            // Walking back from the last byte rebuilds the little-endian value: 34 12 gives 0x12,
            // then 0x1234. An empty value gives 0.
            for (int i = value.size() - 1; i >= 0; --i)
                n = (n << 8) | static_cast<quint8>(value.at(i));
            out.value = n;
            return true;
        }
        case PaketRHSFormat::TagText:
            out.value = QString::fromLatin1(value);
            return true;
        case PaketRHSFormat::TagBoolean:
            if (value.size() != 1) {
                reader.fail(QStringLiteral("boolean: wanted 1 byte, found %1").arg(value.size()));
                return false;
            }
            out.value = value.at(0) != 0;
            return true;
        case PaketRHSFormat::TagSequence: {
            // Children are decoded from a reader over this value alone, so no child can run past
            // the sequence's announced length.
            ByteReader inner(value);
            while (inner.remaining() > 0) {
                DataAsVariant child;
                if (!decode(inner, child, depth + 1)) {
                    // A short read inside a complete sequence is damage, not a need for more bytes.
                    reader.fail(QStringLiteral("sequence: %1").arg(inner.error()));
                    return false;
                }
                out.children.append(child);
            }
            return true;
        }
        default:
            reader.fail(QStringLiteral("element: unknown tag %1").arg(tag));
            return false;
        }
    }

} // namespace

bool decode(ByteReader& reader, DataAsVariant& out, int depth)
{
    // Cleared first, so a failed decode leaves no value or children from an earlier use of out.
    out = DataAsVariant();
    if (depth > MaxDepth) {
        reader.fail(QStringLiteral("sequence: nested deeper than %1").arg(MaxDepth));
        return false;
    }
    quint64 tag = 0;
    quint64 length = 0;
    if (!reader.readVarint(tag, "tag"))
        return false;
    // This tag starts the data area, whose size can pass the header limit, so it is refused here
    // rather than read as a value.
    if (tag == PaketRHSFormat::TagDataArea) {
        reader.fail(QStringLiteral("element: data area where an element was expected"));
        return false;
    }
    if (!reader.readVarint(length, "length"))
        return false;
    // Checked before readBytes, so a damaged length is refused before any value bytes are taken.
    if (length > static_cast<quint64>(PaketRHSFormat::MaxHeaderSize)) {
        reader.fail(QStringLiteral("length: %1 bytes is beyond any header").arg(length));
        return false;
    }
    QByteArray value;
    if (!reader.readBytes(static_cast<qint64>(length), value, "value"))
        return false;
    out.tag = static_cast<int>(tag);
    return decodeValue(reader, tag, value, out, depth);
}

bool decode(const QByteArray& bufferIn, DataAsVariant& out, QString* error)
{
    // The buffer may be out's own rest; keep it before out is cleared.
    const QByteArray buffer = bufferIn;
    ByteReader reader(buffer);
    if (!decode(reader, out)) {
        if (error)
            *error = reader.error();
        return false;
    }
    // The reader's position is the end of the decoded element, so rest holds every byte after it.
    out.rest = buffer.mid(static_cast<int>(reader.position()));
    return true;
}

void registerMetaType()
{
    // Registers the type under its qualified name so it can travel in QVariant and in queued
    // signal connections.
    qRegisterMetaType<DataAsVariant>("Odb2DataSpace::DataAsVariant");
}

} // namespace PaketRHSElement
