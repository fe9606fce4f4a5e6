/*
 * Reads a package header from a file: kind tag, wrapped key, category count and category list,
 * then the sender data and where the data area starts. readHeader reads the file in growing pieces
 * and passes the whole buffer to decodeHeader each time. decodeHeader decodes from the start and
 * asks for more only when an element is cut and the file goes on. Category records are checked
 * against fixed tag layouts and kept in three lists. Results are Result codes, errorText names the
 * field, and the accessors hold what the last readHeader found.
 */
#include "PaketRHSReader.h"

#include "ByteReader.h"
#include "PackLogging.h"
#include "PaketRHSElement.h"
#include "PaketRHSFormat.h"

#include <QFile>

using Odb2DataSpace::DataAsVariant;
namespace E = PaketRHSElement;
namespace F = PaketRHSFormat;

PaketRHSReader::PaketRHSReader(QObject* parent)
    : QObject(parent)
{
    // A function-local static runs the registration once, when the first reader is built, and the
    // language makes that initialisation happen only once even across threads.
    static const bool registered = (E::registerMetaType(), true);
    Q_UNUSED(registered)
}

void PaketRHSReader::clear()
{
    m_files.clear();
    m_texts.clear();
    m_booleans.clear();
    m_sender = Sender();
    m_dataStart = -1;
    m_dataSize = -1;
    m_error.clear();
}

int PaketRHSReader::readHeader(const QString& path, QString& tag, QByteArray& wrappedKey)
{
    clear();
    m_path = path;
    QFile file(path);
    if (!file.exists()) {
        emit addLog(QStringLiteral("PaketRHSReader"), QStringLiteral("Tidak ada File"));
        m_error = QStringLiteral("file does not exist");
        return Missing;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("file cannot be read: %1").arg(file.errorString());
        return Missing;
    }
    QByteArray buffer;
    qint64 piece = F::HeaderPieceSize;
    // Each round decodes the whole buffer again from its start. The pieces grow with the buffer,
    // so it doubles (1024, 2048, 4096 bytes and on) and the total decoded stays under twice the
    // final size.
    for (;;) {
        const QByteArray more = file.read(piece);
        buffer += more;
        // The file counts as complete when the last read reached its end or returned nothing; a
        // cut element then counts as damage, not as a request for more.
        const bool complete = file.atEnd() || more.isEmpty();
        bool needMore = false;
        const int result = decodeHeader(buffer, complete, needMore, tag, wrappedKey);
        if (!needMore)
            return result;
        if (buffer.size() >= F::MaxHeaderSize) {
            m_error = QStringLiteral("header: longer than %1 bytes").arg(F::MaxHeaderSize);
            return BadCategoryList;
        }
        // Grow the pieces with the buffer so a long category list is not read quadratically.
        piece = qMax(F::HeaderPieceSize, static_cast<qint64>(buffer.size()));
    }
}

// Decodes elements 1 to 4 from the bytes read so far. needMore asks for another piece
// when an element is cut by the end of the buffer and the file has more.
int PaketRHSReader::decodeHeader(
    const QByteArray& buffer, bool complete, bool& needMore, QString& tag, QByteArray& wrappedKey)
{
    ByteReader reader(buffer);
    // cut asks for more only when the reader ran out of bytes and the file has more. A malformed
    // element, or one cut at the file's end, returns the code for the element being read.
    const auto cut = [&](int code) {
        needMore = reader.truncated() && !complete;
        m_error = reader.error();
        return code;
    };
    DataAsVariant kind;
    if (!E::decode(reader, kind))
        return cut(BadKindTag);
    if (kind.tag != F::TagText) {
        m_error = QStringLiteral("kind tag: wanted tag %1, found %2").arg(F::TagText).arg(kind.tag);
        return BadKindTag;
    }
    tag = kind.text();

    DataAsVariant key;
    if (!E::decode(reader, key))
        return cut(NoSymmetricKey);
    if (key.tag != F::TagBytes) {
        emit addLog(QStringLiteral("Tipe data kunci salah"), QString::number(key.tag));
        m_error = QStringLiteral("wrapped key: wanted tag %1, found %2").arg(F::TagBytes).arg(key.tag);
        return NoSymmetricKey;
    }
    wrappedKey = key.bytes();
    emit addLog(QStringLiteral("Kunci benar"), QString::fromLatin1(wrappedKey));

    DataAsVariant count;
    if (!E::decode(reader, count))
        return cut(BadCount);
    // Only the tag is checked here; takeCategories compares the value with the number of list
    // entries.
    if (count.tag != F::TagInteger) {
        m_error = QStringLiteral("category count: wanted tag %1, found %2").arg(F::TagInteger).arg(count.tag);
        return BadCount;
    }

    DataAsVariant list;
    if (!E::decode(reader, list))
        return cut(BadCategoryList);
    const int result = takeCategories(list, count.integer());
    // The buffer starts at the file's first byte, so the reader's position is the file offset just
    // past the category list. Nothing the trailing parts find changes the result.
    if (result == Read)
        takeTrailingParts(reader.position());
    return result;
}

int PaketRHSReader::takeCategories(const DataAsVariant& list, quint64 count)
{
    // A list whose entry count differs from the announced count, either way, is refused whole.
    if (list.tag != F::TagSequence || static_cast<quint64>(list.children.size()) != count) {
        m_error = QStringLiteral("category list: announced %1 entries, found %2").arg(count).arg(list.children.size());
        return BadCategoryList;
    }
    for (const DataAsVariant& entry : list.children) {
        if (entry.tag != F::TagSequence || entry.children.size() != 2 || entry.children[0].tag != F::TagInteger
            || entry.children[1].tag != F::TagSequence) {
            m_error = QStringLiteral("category: not a kind and a record");
            return BadCategoryList;
        }
        const quint64 kind = entry.children[0].integer();
        const QVector<DataAsVariant>& r = entry.children[1].children;
        // Holds when the record has exactly as many elements as listed, with those tags in that
        // order.
        const auto tagsAre = [&r](std::initializer_list<int> tags) {
            if (r.size() != static_cast<int>(tags.size()))
                return false;
            int i = 0;
            for (int t : tags)
                if (r[i++].tag != t)
                    return false;
            return true;
        };
        if (kind == F::KindFile) {
            // A file record holds id, file name, offset, size and digest. Offset and size above
            // MaxDataAreaSize are refused, so the casts to qint64 below keep their values.
            if (!tagsAre({ F::TagText, F::TagText, F::TagInteger, F::TagInteger, F::TagBytes })
                || r[2].integer() > F::MaxDataAreaSize || r[3].integer() > F::MaxDataAreaSize) {
                m_error = QStringLiteral("file category: damaged record");
                return BadCategoryList;
            }
            m_files.append({ r[0].text(), r[1].text(), static_cast<qint64>(r[2].integer()),
                static_cast<qint64>(r[3].integer()), r[4].bytes() });
        } else if (kind == F::KindText) {
            if (!tagsAre({ F::TagText, F::TagText })) {
                m_error = QStringLiteral("text category: damaged record");
                return BadCategoryList;
            }
            m_texts.append({ r[0].text(), r[1].text() });
        } else {
            if (!tagsAre({ F::TagText, F::TagBoolean })) {
                m_error = QStringLiteral("boolean category: damaged record");
                return BadCategoryList;
            }
            m_booleans.append({ r[0].text(), r[1].value.toBool() });
        }
    }
    return Read;
}

// The sender data and the start of the data area follow the category list. They do not
// decide whether the header is readable; the caller uses them to locate category data.
void PaketRHSReader::takeTrailingParts(qint64 position)
{
    QFile file(m_path);
    // If the file cannot be opened or seeked, the sender stays absent and the data area stays at
    // -1, while readHeader still returns Read.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Sender data is small: a few pieces usually hold it and the data area's size. Long names
    // make it longer, so the window grows until both are complete or the file ends.
    for (qint64 window = F::HeaderPieceSize * 4;; window *= 4) {
        // The window starts at 4096 bytes and grows fourfold (16384, 65536 and on). Each round
        // seeks back and decodes again from the list's end.
        if (!file.seek(position))
            return;
        const QByteArray tail = file.read(window);
        ByteReader reader(tail);
        if (takeSenderAndDataArea(reader, position))
            return;
        // A retry helps only when the bytes ran out inside a full window. A malformed part, a file
        // that ended inside the window, or a window at the header limit all stop the search.
        if (!reader.truncated() || tail.size() < window || window >= F::MaxHeaderSize)
            return;
    }
}

// False when the bytes ran out (the reader says whether they were cut short).
bool PaketRHSReader::takeSenderAndDataArea(ByteReader& reader, qint64 position)
{
    DataAsVariant sender;
    if (!E::decode(reader, sender))
        return false;
    // A sender that is not a sequence ends the search with the data area not located.
    if (sender.tag != F::TagSequence)
        return true;
    const QVector<DataAsVariant>& s = sender.children;
    // A sequence of another shape leaves the sender absent, but the data area after it is still
    // read.
    if (s.size() == 4 && s[0].tag == F::TagText && s[1].tag == F::TagText && s[2].tag == F::TagText
        && s[3].tag == F::TagBytes)
        m_sender = { true, s[0].text(), s[1].text(), s[2].text(), s[3].bytes() };
    quint8 dataTag = 0;
    quint64 size = 0;
    // The data area starts with a tag byte and a size varint, with its bytes following in the file
    // rather than as an element value in this window.
    if (!reader.readByte(dataTag, "data area tag") || !reader.readVarint(size, "data area size"))
        return false;
    if (dataTag != F::TagDataArea || size > F::MaxDataAreaSize)
        return true;
    // reader.position() counts from the window's start, so adding the window's file offset gives
    // the file offset of the first category marker.
    m_dataStart = position + reader.position();
    m_dataSize = static_cast<qint64>(size);
    return true;
}

QStringList PaketRHSReader::fileCategoryIds() const
{
    QStringList ids;
    for (const FileCategory& c : m_files)
        ids << c.id;
    return ids;
}

QStringList PaketRHSReader::fileCategorySizes() const
{
    QStringList sizes;
    for (const FileCategory& c : m_files)
        sizes << QString::number(c.size);
    return sizes;
}

QByteArray PaketRHSReader::wrappedKeyOf(const QByteArray& headerBytes)
{
    // Decodes only the kind tag and the key from the start of the given bytes. Any failure or
    // wrong tag gives an empty array, as does an empty key.
    ByteReader reader(headerBytes);
    DataAsVariant kind;
    DataAsVariant key;
    if (!E::decode(reader, kind) || kind.tag != F::TagText || !E::decode(reader, key) || key.tag != F::TagBytes)
        return QByteArray();
    return key.bytes();
}
