#include "ContainerReader.h"

#include "MergeFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <climits>

using namespace MergeFormat;

ContainerReader::ContainerReader(ContainerSource& source, const QString& extractionFolder, bool writeFiles)
    : m_source(source)
    , m_writeFiles(writeFiles)
    , m_digest(QCryptographicHash::Md5)
{
    m_entries.append({ extractionFolder, true });
    m_taken.insert(extractionFolder);
}

bool ContainerReader::read(char* data, qint64 n)
{
    if (!m_source.read(data, n))
        return false;
    m_digest.addData(data, int(n));
    return true;
}

PackResult ContainerReader::damaged(const QString& what)
{
    return PackResult::failure(
        MergeCode::DamagedContainer, QStringLiteral("damaged container: ") + what, PackResult::Cause::DamagedPackage);
}

PackResult ContainerReader::notWritten(const QString& path)
{
    return PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), path);
}

PackResult ContainerReader::checkHead()
{
    const qint64 size = m_source.knownSize();
    if (size >= 0 && size < kEmptySize)
        return damaged(QStringLiteral("shorter than head and tail"));
    char head[kHeadSize];
    if (!read(head, kHeadSize))
        return damaged(QStringLiteral("head unreadable"));
    const quint16 version = qFromLittleEndian<quint16>(head + kMagicSize);
    if (QByteArray(head, kMagicSize) != kMagic || version != kVersion || head[7] != kSeparator)
        return damaged(QStringLiteral("head"));
    return PackResult::success();
}

PackResult ContainerReader::checkTail()
{
    const QByteArray digest = m_digest.result();
    QByteArray tail(kTailSize, '\0');
    if (!m_source.readTail(tail.data()))
        return damaged(QStringLiteral("tail unreadable"));
    if (tail.at(0) != kSeparator || !tail.endsWith(kMagic))
        return damaged(QStringLiteral("tail"));
    if (tail.mid(1, kDigestSize) != digest)
        return PackResult::failure(MergeCode::DigestMismatch, QStringLiteral("container digest does not match"),
            PackResult::Cause::DamagedPackage);
    return PackResult::success();
}

PackResult ContainerReader::run()
{
    PackResult result = checkHead();
    while (result && m_source.moreEntries())
        result = readEntry();
    return result ? checkTail() : result;
}

PackResult ContainerReader::readEntry()
{
    // Known for a file; a stream tells only once it has ended, and a short entry then fails
    // when its bytes run out.
    const qint64 left = m_source.entryBytesLeft();
    if (left >= 0 && left < kHeaderSize + kTrailerSize)
        return damaged(QStringLiteral("short entry header"));
    char h[kHeaderSize];
    if (!read(h, kHeaderSize))
        return damaged(QStringLiteral("entry header unreadable"));
    if (qChecksum(h, kCrcOffset) != qFromLittleEndian<quint16>(h + kCrcOffset))
        return damaged(QStringLiteral("entry header checksum"));

    const quint32 parent = qFromLittleEndian<quint32>(h + kParentOffset);
    if (parent >= quint32(m_entries.size()) || !m_entries.at(int(parent)).folder)
        return damaged(QStringLiteral("entry parent"));
    QByteArray name(h + kNameOffset, kNameSize);
    name.truncate(name.indexOf('\0') < 0 ? kNameSize : name.indexOf('\0'));
    const bool folder = name.endsWith(kFolderMarker);
    if (folder)
        name.chop(1);
    // A name is only ever one component below its folder.
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\\'))
        return damaged(QStringLiteral("entry name"));
    const quint64 size = qFromLittleEndian<quint64>(h + kSizeOffset);
    const qint64 afterHeader = m_source.entryBytesLeft();
    const qint64 room = afterHeader - kTrailerSize;
    const bool tooLong = afterHeader >= 0 ? room < 0 || size > quint64(room) : size > quint64(LLONG_MAX);
    if ((folder && size != 0) || tooLong)
        return damaged(QStringLiteral("entry size"));

    const QString path = uniquePath(m_entries.at(int(parent)).path, QString::fromLatin1(name), folder);
    QByteArray digest(kDigestSize, '\0');
    if (!folder) {
        const PackResult written = placeFile(path, qint64(size), &digest);
        if (!written)
            return written;
    }
    char trailer[kTrailerSize];
    if (!read(trailer, kTrailerSize)) {
        // Only a stream can end here (a file's size was checked above): what came out of an
        // entry that ends short goes.
        if (!folder && m_writeFiles)
            QFile::remove(path);
        return damaged(QStringLiteral("entry trailer"));
    }
    if (trailer[kDigestSize] != kEntryTerminator)
        return damaged(QStringLiteral("entry trailer"));
    if (QByteArray(trailer, kDigestSize) != digest)
        return PackResult::failure(MergeCode::DigestMismatch, QStringLiteral("digest does not match for ") + path,
            PackResult::Cause::DamagedPackage);
    if (folder) {
        const PackResult made = placeFolder(path);
        if (!made)
            return made;
    }
    m_entries.append({ path, folder });
    return PackResult::success();
}

// Never follow a link that happens to sit where an entry goes: replace it.
PackResult ContainerReader::replaceLink(const QString& path)
{
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot replace link"), path);
    return PackResult::success();
}

// A folder is made once its whole entry has been read.
PackResult ContainerReader::placeFolder(const QString& path)
{
    if (!m_writeFiles)
        return PackResult::success();
    const PackResult replaced = replaceLink(path);
    if (!replaced)
        return replaced;
    if (!QFileInfo(path).isDir() && !QDir().mkdir(path))
        return PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot make folder"), path);
    return PackResult::success();
}

// Writes a file's data (only reads it when checking), leaving its MD5 in digest.
PackResult ContainerReader::placeFile(const QString& path, qint64 size, QByteArray* digest)
{
    if (m_writeFiles) {
        const PackResult replaced = replaceLink(path);
        if (!replaced)
            return replaced;
    }
    return writeFile(path, size, digest);
}

// Two entries of one folder may carry the same stored name: one name in two folders, long names
// cut to the same 100 bytes, characters outside Latin-1 that all became "?". Each entry gets a
// path of its own ("name (2).pdf"), so no document replaces another one of the same container.
QString ContainerReader::uniquePath(const QString& parent, const QString& name, bool folder)
{
    const QString path = parent + QLatin1Char('/') + name;
    QString result = path;
    if (m_taken.contains(path)) {
        const int dot = folder ? -1 : name.lastIndexOf(QLatin1Char('.'));
        const QString stem = parent + QLatin1Char('/') + (dot > 0 ? name.left(dot) : name);
        const QString extension = dot > 0 ? name.mid(dot) : QString();
        int n = m_nextNumber.value(path, 2);
        do
            result = stem + QStringLiteral(" (%1)").arg(n++) + extension;
        while (m_taken.contains(result));
        m_nextNumber.insert(path, n);
    }
    m_taken.insert(result);
    return result;
}

PackResult ContainerReader::writeFile(const QString& path, qint64 size, QByteArray* digest)
{
    QFile file(path);
    if (m_writeFiles && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return notWritten(path);
    QCryptographicHash md5(QCryptographicHash::Md5);
    char piece[kSplitPiece];
    for (qint64 remaining = size; remaining > 0;) {
        const qint64 n = qMin<qint64>(kSplitPiece, remaining);
        if (!read(piece, n)) {
            // A stream can end inside a document: its first part alone must not look like it.
            if (m_writeFiles)
                file.remove();
            return damaged(QStringLiteral("short entry data"));
        }
        md5.addData(piece, int(n));
        if (m_writeFiles && file.write(piece, n) != n)
            return notWritten(path);
        remaining -= n;
    }
    if (m_writeFiles && !file.flush())
        return notWritten(path);
    *digest = md5.result();
    return PackResult::success();
}
