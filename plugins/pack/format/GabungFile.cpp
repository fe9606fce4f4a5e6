/*
 * Merges files and folders into one container and splits a container again. Merging walks the
 * inputs breadth first through a queue, numbering each entry in the order it is written and giving
 * it its folder's number as parent. A ContainerWriter writes each header, then the data and its
 * MD5, and feeds every byte except the tail into the container's MD5. Splitting wraps the
 * container in a ContainerSource and hands it to a ContainerReader, which does all the checks.
 * finish records the reason of whatever result passes through it.
 */
#include "GabungFile.h"

#include "ContainerReader.h"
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

// Names are stored as Latin-1. A folder keeps at most 99 characters so the marker still fits: a
// 120-character folder name becomes its first 99 characters followed by the marker. A file name is
// cut at 100.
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
    // The array starts zeroed, so the reserved first byte stays zero and a name shorter than its
    // field is padded with zeros.
    uchar h[kHeaderSize] = {};
    qToLittleEndian<quint32>(number, h + kNumberOffset);
    qToLittleEndian<quint32>(parent, h + kParentOffset);
    std::copy(name.cbegin(), name.cend(), h + kNameOffset);
    qToLittleEndian<quint64>(size, h + kSizeOffset);
    // The checksum covers every byte before its own offset, so it is computed last, after all
    // other fields are in place.
    qToLittleEndian<quint16>(qChecksum(reinterpret_cast<const char*>(h), kCrcOffset), h + kCrcOffset);
    return QByteArray(reinterpret_cast<const char*>(h), kHeaderSize);
}

class ContainerWriter {
public:
    ContainerWriter(const GabungFile::Sink& sink, const QString& name, QFile* list)
        : m_sink(sink)
        , m_name(name)
        , m_list(list)
        , m_digest(QCryptographicHash::Md5)
    {
    }

    // Every container byte except the tail passes through here, which is what lets the container
    // digest cover everything before the tail.
    bool write(const QByteArray& data)
    {
        m_digest.addData(data);
        return m_sink(data.constData(), data.size());
    }

    // Writes one entry; on failure the code is a MergeCode value.
    PackResult writeEntry(const QFileInfo& info, quint32 number, quint32 parent)
    {
        const QByteArray name = storedName(info);
        const bool folder = info.isDir();
        const qint64 size = folder ? 0 : info.size();
        if (!write(makeHeader(number, parent, name, quint64(size))))
            return notWritten(m_name);
        // A folder keeps this all-zero digest field; for a file, copyContent overwrites it with
        // the data's MD5.
        QByteArray digest(kDigestSize, '\0');
        if (!folder) {
            const PackResult copied = copyContent(info.absoluteFilePath(), size, &digest);
            if (!copied)
                return copied;
            // A list line holds the stored name, the size in hexadecimal and the digest in hex; a
            // 255-byte file gives name:ff:<32 hex digits>;.
            if (m_list && m_list->write(name + ':' + QByteArray::number(size, 16) + ':' + digest.toHex() + ";\n") < 0)
                return notWritten(m_list->fileName());
        }
        if (!write(digest + kEntryTerminator))
            return notWritten(m_name);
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
        // The copy reads no further than the announced size even if the file has grown. A read
        // that returns nothing before that size fails the entry, since the header already went
        // out.
        while (done < size) {
            const qint64 n = file.read(piece, qMin<qint64>(kMergePiece, size - done));
            if (n <= 0)
                return notRead(path);
            const QByteArray data = QByteArray::fromRawData(piece, int(n));
            md5.addData(data);
            if (!write(data))
                return notWritten(m_name);
            done += n;
        }
        *digest = md5.result();
        return PackResult::success();
    }

    const GabungFile::Sink& m_sink;
    const QString m_name;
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
    // Children come sorted by name, ignoring case, so the same tree always gives the same entry
    // order.
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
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
    QFile container(containerPath);
    if (!container.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return finish(PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), containerPath));
    // The sink reports success only when the whole piece was written.
    const PackResult merged = mergeInto(
        files, [&container](const char* data, qint64 n) { return container.write(data, n) == n; }, containerPath,
        listFilePath);
    // Buffered bytes are flushed only after a successful merge, and a failed flush counts as a
    // write failure of the container.
    if (merged && !container.flush())
        return finish(PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), containerPath));
    return merged;
}

PackResult GabungFile::mergeStream(const QStringList& files, const Sink& sink, const QString& name)
{
    return mergeInto(files, sink, name, QString());
}

PackResult GabungFile::mergeInto(
    const QStringList& files, const Sink& sink, const QString& containerPath, const QString& listFilePath)
{
    berkasMasukan = files;
    berkasKeluaran = containerPath;
    listFile = listFilePath;
    m_errorText.clear();

    QFile list(listFilePath);
    const bool withList = !listFilePath.isEmpty();
    // The list file is truncated and given its heading before any container byte is written.
    if (withList && (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write("File Input:\n") < 0))
        return finish(PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), listFilePath));

    ContainerWriter writer(sink, containerPath, withList ? &list : nullptr);
    QByteArray head(kMagic, kMagicSize);
    head += char(kVersion & 0xFF);
    head += char(kVersion >> 8);
    head += kSeparator;
    if (!writer.write(head))
        return finish(PackResult::fileFailure(MergeCode::WriteFailed, QStringLiteral("cannot write"), containerPath));

    QQueue<Pending> pending;
    // Top-level inputs get parent 0. Being queued first, they receive the numbers 1 to
    // files.size() in the given order.
    for (const QString& f : files)
        pending.enqueue({ f, 0, {} });
    quint32 number = 0;
    // The progress total grows as children are found; qMin keeps the shown position from passing
    // it.
    int known = pending.size();
    while (!pending.isEmpty()) {
        const Pending a = pending.dequeue();
        const QFileInfo info(a.path);
        // A missing input stops the merge, and entries already handed to the sink stay there.
        if (!info.exists())
            return finish(PackResult::readFailure(MergeCode::ReadFailed, QStringLiteral("cannot read"), a.path));
        ++number;
        emit progressCompress(qMin<int>(int(number), known), known);
        const PackResult entry = writer.writeEntry(info, number, a.parent);
        if (!entry)
            return finish(entry);
        // A folder whose real location is already among its ancestors, as through a link back up
        // the tree, is written as a folder entry but not entered again. This is what ends the
        // walk.
        if (info.isDir() && !a.ancestors.contains(info.canonicalFilePath())) {
            if (!canList(info.absoluteFilePath()))
                return finish(PackResult::readFailure(
                    MergeCode::ReadFailed, QStringLiteral("cannot list"), info.absoluteFilePath()));
            // Each child carries the chain of real locations down to its own folder.
            const QStringList ancestors = a.ancestors + QStringList { info.canonicalFilePath() };
            for (const QFileInfo& child : childrenOf(info.absoluteFilePath())) {
                // Children go to the back of the queue, so a whole level is written before the
                // next. Their parent is the number just given to this folder.
                pending.enqueue({ child.absoluteFilePath(), number, ancestors });
                ++known;
            }
        }
    }

    // The tail goes straight to the sink, bypassing the writer, so it stays out of the digest it
    // carries.
    QByteArray tail(1, kSeparator);
    tail += writer.digest();
    tail += QByteArray(kMagic, kMagicSize);
    if (!sink(tail.constData(), tail.size()))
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

    // The name is the container's base name up to its last dot plus the suffix: /in/offer.x.gbg
    // with suffix -out becomes <outputFolder>/offer.x-out.
    const QString folder
        = QDir(outputFolder).absolutePath() + QLatin1Char('/') + QFileInfo(containerPath).completeBaseName() + suffix;
    if (!QDir().mkpath(folder))
        return finish(
            PackResult::fileFailure(MergeCode::CannotMakeFolder, QStringLiteral("cannot make folder"), folder));
    m_extractionFolder = folder;

    QFile container(containerPath);
    if (!container.open(QIODevice::ReadOnly))
        return finish(PackResult::readFailure(MergeCode::ReadFailed, QStringLiteral("cannot read"), containerPath));
    // The file's size is known, so the source counts entry bytes from it instead of waiting for
    // the input to end.
    ContainerSource source([&container](char* data, qint64 n) { return container.read(data, n); }, container.size());
    ContainerReader reader(source, folder, true);
    const PackResult result = reader.run();
    // When the input itself failed, the split is reported as a read failure of the container
    // instead of with the reader's own reason.
    if (result || !source.failed())
        return finish(result);
    return finish(PackResult::readFailure(MergeCode::ReadFailed, QStringLiteral("cannot read"), containerPath));
}

PackResult GabungFile::demergeStream(const ContainerSource::Pull& pull, const QString& folder, SplitMode mode)
{
    berkasKeluaran = folder;
    m_errorText.clear();
    m_extractionFolder.clear();
    const bool extract = mode == SplitMode::Extract;
    // CheckOnly makes no folder, yet the folder is still recorded as the extraction folder.
    if (extract && !QDir().mkpath(folder))
        return finish(
            PackResult::fileFailure(MergeCode::CannotMakeFolder, QStringLiteral("cannot make folder"), folder));
    m_extractionFolder = folder;
    ContainerSource source(pull, -1);
    ContainerReader reader(source, QDir(folder).absolutePath(), extract);
    return finish(reader.run());
}
