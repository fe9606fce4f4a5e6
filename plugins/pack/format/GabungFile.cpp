#include "GabungFile.h"

#include "MergeFormat.h"
#include "PackResult.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QQueue>
#include <QSet>
#include <QVector>
#include <QtEndian>

#include <dirent.h>

using namespace MergeFormat;

namespace {

// ---------------------------------------------------------------- merging

struct Pending {
    QString path;
    quint32 parent;
    // Real locations of the folders above this entry, so a link back up the tree ends there.
    QStringList ancestors;
};

QByteArray storedName(const QFileInfo& info)
{
    // A backslash is a folder separator where packages are opened on other systems, and the
    // split refuses such a name as damage: the document would never come out again.
    const QByteArray name = info.fileName().toLatin1().replace('\\', '_');
    if (info.isDir())
        return name.left(kNameSize - 1) + kFolderMarker;
    return name.left(kNameSize);
}

QByteArray makeHeader(quint32 number, quint32 parent, const QByteArray& name, quint64 size)
{
    uchar h[kHeaderSize] = {};
    qToLittleEndian<quint32>(number, h + kNumberOffset);
    qToLittleEndian<quint32>(parent, h + kParentOffset);
    std::copy(name.cbegin(), name.cend(), h + kNameOffset);
    qToLittleEndian<quint64>(size, h + kSizeOffset);
    qToLittleEndian<quint16>(qChecksum(reinterpret_cast<const char*>(h), kCrcOffset), h + kCrcOffset);
    return QByteArray(reinterpret_cast<const char*>(h), kHeaderSize);
}

class ContainerWriter {
public:
    ContainerWriter(QFile& container, QFile* list)
        : m_container(container)
        , m_list(list)
        , m_digest(QCryptographicHash::Md5)
    {
    }

    bool write(const QByteArray& data)
    {
        m_digest.addData(data);
        return m_container.write(data) == data.size();
    }

    // Writes one entry; on failure the code is a MergeCode value.
    PackResult writeEntry(const QFileInfo& info, quint32 number, quint32 parent)
    {
        const QByteArray name = storedName(info);
        const bool folder = info.isDir();
        const qint64 size = folder ? 0 : info.size();
        if (!write(makeHeader(number, parent, name, quint64(size))))
            return notWritten(m_container.fileName());
        QByteArray digest(kDigestSize, '\0');
        if (!folder) {
            const PackResult copied = copyContent(info.absoluteFilePath(), size, &digest);
            if (!copied)
                return copied;
            if (m_list && m_list->write(name + ':' + QByteArray::number(size, 16) + ':' + digest.toHex() + ";\n") < 0)
                return notWritten(m_list->fileName());
        }
        if (!write(digest + kEntryTerminator))
            return notWritten(m_container.fileName());
        return PackResult::success();
    }

    QByteArray digest() const { return m_digest.result(); }

private:
    static PackResult notWritten(const QString& file)
    {
        return PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), file);
    }
    static PackResult notRead(const QString& file)
    {
        return PackResult::readFailure(MergeCode::ReadFailed, QStringLiteral("cannot read"), file);
    }

    // The size is already in the header, so the copy must deliver exactly that many bytes.
    PackResult copyContent(const QString& path, qint64 size, QByteArray* digest)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return notRead(path);
        QCryptographicHash md5(QCryptographicHash::Md5);
        char piece[kMergePiece];
        qint64 done = 0;
        while (done < size) {
            const qint64 n = file.read(piece, qMin<qint64>(kMergePiece, size - done));
            if (n <= 0)
                return notRead(path);
            const QByteArray data = QByteArray::fromRawData(piece, int(n));
            md5.addData(data);
            if (!write(data))
                return notWritten(m_container.fileName());
            done += n;
        }
        *digest = md5.result();
        return PackResult::success();
    }

    QFile& m_container;
    QFile* m_list;
    QCryptographicHash m_digest;
};

// A folder that cannot be listed must not go into the container as an empty one: its
// documents would be missing from the offer without a word.
bool canList(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

QFileInfoList childrenOf(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

// ---------------------------------------------------------------- splitting

struct ExtractedEntry {
    QString path; // absolute
    bool folder;
};

class ContainerReader {
public:
    ContainerReader(QFile& container, const QString& extractionFolder)
        : m_container(container)
        , m_digest(QCryptographicHash::Md5)
        , m_entriesEnd(container.size() - kTailSize)
    {
        m_entries.append({ extractionFolder, true });
        m_taken.insert(extractionFolder);
    }

    PackResult run();

private:
    bool read(char* data, qint64 n)
    {
        if (m_container.read(data, n) != n)
            return false;
        m_digest.addData(data, int(n));
        m_position += n;
        return true;
    }

    static PackResult damaged(const QString& what)
    {
        return PackResult::failure(MergeCode::DamagedContainer, QStringLiteral("damaged container: ") + what,
            PackResult::Cause::DamagedPackage);
    }
    static PackResult notWritten(const QString& path)
    {
        return PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), path);
    }

    PackResult checkHeadAndTail();
    PackResult readEntry();
    PackResult writeFile(const QString& path, qint64 size, QByteArray* digest);
    QString uniquePath(const QString& parent, const QString& name, bool folder);

    QFile& m_container;
    QCryptographicHash m_digest;
    QVector<ExtractedEntry> m_entries;
    // Paths handed out in this split, and the next number to try for a name met again.
    QSet<QString> m_taken;
    QHash<QString, int> m_nextNumber;
    qint64 m_position = 0;
    const qint64 m_entriesEnd;
};

PackResult ContainerReader::checkHeadAndTail()
{
    if (m_container.size() < kEmptySize)
        return damaged(QStringLiteral("shorter than head and tail"));
    char head[kHeadSize];
    if (!read(head, kHeadSize))
        return damaged(QStringLiteral("head unreadable"));
    const quint16 version = qFromLittleEndian<quint16>(head + kMagicSize);
    if (QByteArray(head, kMagicSize) != kMagic || version != kVersion || head[7] != kSeparator)
        return damaged(QStringLiteral("head"));
    return PackResult::success();
}

PackResult ContainerReader::run()
{
    PackResult result = checkHeadAndTail();
    while (result && m_position < m_entriesEnd)
        result = readEntry();
    if (!result)
        return result;
    const QByteArray digest = m_digest.result();
    QByteArray tail(kTailSize, '\0');
    if (m_container.read(tail.data(), kTailSize) != kTailSize)
        return damaged(QStringLiteral("tail unreadable"));
    if (tail.at(0) != kSeparator || !tail.endsWith(kMagic))
        return damaged(QStringLiteral("tail"));
    if (tail.mid(1, kDigestSize) != digest)
        return PackResult::failure(MergeCode::DigestMismatch, QStringLiteral("container digest does not match"),
            PackResult::Cause::DamagedPackage);
    return PackResult::success();
}

PackResult ContainerReader::readEntry()
{
    if (m_entriesEnd - m_position < kHeaderSize + kTrailerSize)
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
    const qint64 remaining = m_entriesEnd - m_position - kTrailerSize;
    if ((folder && size != 0) || size > quint64(remaining))
        return damaged(QStringLiteral("entry size"));

    const QString path = uniquePath(m_entries.at(int(parent)).path, QString::fromLatin1(name), folder);
    // Never follow a link that happens to sit where an entry goes: replace it.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot replace link"), path);
    QByteArray digest(kDigestSize, '\0');
    if (folder) {
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path))
            return PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot make folder"), path);
    } else {
        const PackResult written = writeFile(path, qint64(size), &digest);
        if (!written)
            return written;
    }
    char trailer[kTrailerSize];
    if (!read(trailer, kTrailerSize) || trailer[kDigestSize] != kEntryTerminator)
        return damaged(QStringLiteral("entry trailer"));
    if (QByteArray(trailer, kDigestSize) != digest)
        return PackResult::failure(MergeCode::DigestMismatch, QStringLiteral("digest does not match for ") + path,
            PackResult::Cause::DamagedPackage);
    m_entries.append({ path, folder });
    return PackResult::success();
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return notWritten(path);
    QCryptographicHash md5(QCryptographicHash::Md5);
    char piece[kSplitPiece];
    for (qint64 remaining = size; remaining > 0;) {
        const qint64 n = qMin<qint64>(kSplitPiece, remaining);
        if (!read(piece, n))
            return damaged(QStringLiteral("short entry data"));
        md5.addData(piece, int(n));
        if (file.write(piece, n) != n)
            return notWritten(path);
        remaining -= n;
    }
    if (!file.flush())
        return notWritten(path);
    *digest = md5.result();
    return PackResult::success();
}

} // namespace

GabungFile::GabungFile(QObject* parent)
    : QObject(parent)
{
}

PackResult GabungFile::finish(const PackResult& result)
{
    m_errorText = result.reason();
    return result;
}

PackResult GabungFile::mergeFile(const QStringList& files, const QString& containerPath, const QString& listFilePath)
{
    berkasMasukan = files;
    berkasKeluaran = containerPath;
    listFile = listFilePath;
    m_errorText.clear();

    QFile container(containerPath);
    if (!container.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return finish(PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), containerPath));
    QFile list(listFilePath);
    const bool withList = !listFilePath.isEmpty();
    if (withList && (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write("File Input:\n") < 0))
        return finish(PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), listFilePath));

    ContainerWriter writer(container, withList ? &list : nullptr);
    QByteArray head(kMagic, kMagicSize);
    head += char(kVersion & 0xFF);
    head += char(kVersion >> 8);
    head += kSeparator;
    if (!writer.write(head))
        return finish(PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), containerPath));

    QQueue<Pending> pending;
    for (const QString& f : files)
        pending.enqueue({ f, 0, {} });
    quint32 number = 0;
    int known = pending.size();
    while (!pending.isEmpty()) {
        const Pending a = pending.dequeue();
        const QFileInfo info(a.path);
        if (!info.exists())
            return finish(PackResult::readFailure(MergeCode::ReadFailed, QStringLiteral("cannot read"), a.path));
        ++number;
        emit progressCompress(qMin<int>(int(number), known), known);
        const PackResult entry = writer.writeEntry(info, number, a.parent);
        if (!entry)
            return finish(entry);
        if (info.isDir() && !a.ancestors.contains(info.canonicalFilePath())) {
            if (!canList(info.absoluteFilePath()))
                return finish(PackResult::readFailure(
                    MergeCode::ReadFailed, QStringLiteral("cannot list"), info.absoluteFilePath()));
            const QStringList ancestors = a.ancestors + QStringList { info.canonicalFilePath() };
            for (const QFileInfo& child : childrenOf(info.absoluteFilePath())) {
                pending.enqueue({ child.absoluteFilePath(), number, ancestors });
                ++known;
            }
        }
    }

    QByteArray tail(1, kSeparator);
    tail += writer.digest();
    tail += QByteArray(kMagic, kMagicSize);
    if (container.write(tail) != tail.size() || !container.flush())
        return finish(PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), containerPath));
    if (withList && !list.flush())
        return finish(PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), listFilePath));
    return PackResult::success();
}

PackResult GabungFile::demergeFile(const QString& containerPath, const QString& outputFolder, const QString& suffix)
{
    berkasKeluaran = outputFolder;
    lastSuffix = suffix;
    m_errorText.clear();
    m_extractionFolder.clear();
    if (!QFileInfo(outputFolder).isDir())
        return finish(PackResult::failure(MergeCode::NoOutputFolder, QStringLiteral("no folder ") + outputFolder));

    const QString folder
        = QDir(outputFolder).absolutePath() + QLatin1Char('/') + QFileInfo(containerPath).completeBaseName() + suffix;
    if (!QDir().mkpath(folder))
        return finish(
            PackResult::fileFailure(MergeCode::CannotMakeFolder, QStringLiteral("cannot make folder"), folder));
    m_extractionFolder = folder;

    QFile container(containerPath);
    if (!container.open(QIODevice::ReadOnly))
        return finish(PackResult::readFailure(MergeCode::ReadFailed, QStringLiteral("cannot read"), containerPath));
    ContainerReader reader(container, folder);
    return finish(reader.run());
}
