/*
 * Builds a package in two stages. Each file category is copied into a temporary data file behind a
 * marker byte while its SHA-1 is taken, and its record, with its offset in the data area, is
 * appended to the encoded category list. addSymmetricKey and setSender supply the rest of the
 * header. writePackage then writes the header, the data area's tag and size, the data file and a
 * SHA-1 trailer over all of it, and reset starts a fresh data file.
 */
#include "PaketRHSWriter.h"

#include "HashBehind.h"
#include "PackLogging.h"
#include "PaketRHSElement.h"
#include "PaketRHSFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>

namespace E = PaketRHSElement;
namespace F = PaketRHSFormat;

PaketRHSWriter::PaketRHSWriter(const QString& workFolder, QObject* parent)
    : QObject(parent)
    , m_workFolder(workFolder)
{
    reset();
}

PaketRHSWriter::~PaketRHSWriter() = default;

void PaketRHSWriter::reset()
{
    m_categories.clear();
    m_sender.clear();
    m_wrappedKey.clear();
    m_nextOffset = 0;
    m_count = 0;
    QString folder = m_workFolder.isEmpty() ? QDir::currentPath() : m_workFolder;
    if (!QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    // A unique name per writer: two writers never share a data file.
    m_data.reset(new QTemporaryFile(folder + QStringLiteral("/XXXXXXXXXXXX.rhs")));
    m_dataError.clear();
    m_dataCause = PackResult::Cause::Unknown;
    // An open failure is kept rather than returned, and dataAreaOpen reports it when a category is
    // added.
    if (!m_data->open()) {
        const PackResult r
            = PackResult::fileFailure(CopyFailed, QStringLiteral("cannot create"), m_data->fileTemplate());
        m_dataError = r.reason();
        m_dataCause = r.cause();
        emit addDebugInfo(QStringLiteral("gagal buka file temporary"));
    }
}

PackResult PaketRHSWriter::dataAreaOpen()
{
    if (m_data->isOpen() && m_data->isWritable())
        return PackResult::success();
    emit addLog(QStringLiteral("PaketRHSWriter"), QStringLiteral("file Output tidak dapat ditulisi/belum diset."));
    return PackResult::failure(
        CopyFailed, QStringLiteral("the data area file is not open: ") + m_dataError, m_dataCause);
}

PackResult PaketRHSWriter::addFileCategory(const QString& id, const QString& fileName, const QString& folder)
{
    const QString path = folder + QDir::separator() + fileName;
    QFile source(path);
    const PackResult open = dataAreaOpen();
    if (!open)
        return open;
    if (!source.open(QIODevice::ReadOnly))
        return PackResult::readFailure(CopyFailed, QStringLiteral("cannot read"), path);
    const qint64 size = source.size();
    // The 1 is the marker byte. With m_nextOffset 100 and a 50-byte file, the category takes bytes
    // 100 to 150 and the next one starts at 151.
    if (m_nextOffset + 1 + size > F::MaxDataAreaSize)
        return PackResult::failure(TooLarge, QStringLiteral("the data area would pass 2^31 bytes with ") + path);
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    const PackResult copied = copyIntoData(source, size, &sha1);
    source.close();
    QFile::remove(path);
    if (!copied)
        return copied;
    recordCategory(id, fileName, size, sha1.result(), path);
    return PackResult::success();
}

PackResult PaketRHSWriter::addStreamedCategory(
    const QString& id, const QString& fileName, const std::function<PackResult(const CategorySink&)>& fill)
{
    const PackResult open = dataAreaOpen();
    if (!open)
        return open;
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    qint64 size = 0;
    // If the marker write fails, fill is skipped and the same rollback as a failed fill follows.
    PackResult written = writeIntoData(&F::CategoryMarker, 1, nullptr);
    const CategorySink sink = [&](const char* data, qint64 n) {
        // The limit is checked before every piece, counting the marker, so the piece that would
        // cross MaxDataAreaSize is the one refused.
        if (m_nextOffset + 1 + size + n > F::MaxDataAreaSize)
            written = PackResult::failure(
                TooLarge, QStringLiteral("the data area would pass 2^31 bytes with category ") + id);
        else
            written = writeIntoData(data, n, &sha1);
        // size counts only pieces that were written, so the record's size matches the bytes in the
        // data file.
        size += written ? n : 0;
        return written;
    };
    const PackResult filled = written ? fill(sink) : written;
    if (!filled || !written) {
        // Nothing of a failed category stays: the next one starts where this one began.
        m_data->resize(m_nextOffset);
        m_data->seek(m_nextOffset);
        // fill's own failure comes first. A fill that reported success after a sink write failed
        // returns that write's failure instead.
        return filled ? written : filled;
    }
    recordCategory(id, fileName, size, sha1.result(), m_data->fileName());
    return PackResult::success();
}

void PaketRHSWriter::recordCategory(
    const QString& id, const QString& fileName, qint64 size, const QByteArray& sha1, const QString& path)
{
    // This is the layout the reader's takeCategories checks: id, file name, offset of the marker
    // in the data area, size and digest.
    const QByteArray record = E::text(id) + E::text(fileName) + E::integer(static_cast<quint64>(m_nextOffset))
        + E::integer(static_cast<quint64>(size)) + E::bytes(sha1);
    const QByteArray category = E::sequence(E::integer(F::KindFile) + E::sequence(record));
    m_categories += category;
    m_nextOffset += size + 1;
    ++m_count;

    emit addLog(QStringLiteral("Menambah kategori file"),
        QStringList { QStringLiteral("ID Kategori: ") + id, QStringLiteral("Nama file: ") + fileName,
            QStringLiteral("Path File: ") + path });
    emit addLog(QStringLiteral("Metadata ODB Kategori file"), QString::fromLatin1(category.toHex()));
}

PackResult PaketRHSWriter::copyIntoData(QFile& source, qint64 size, QCryptographicHash* sha1)
{
    // The marker is written without the digest, so a category's SHA-1 covers only its own bytes.
    const PackResult marked = writeIntoData(&F::CategoryMarker, 1, nullptr);
    if (!marked)
        return marked;
    qint64 copied = 0;
    while (copied < size) {
        const QByteArray piece = source.read(F::CopyPieceSize);
        if (piece.isEmpty())
            return PackResult::readFailure(CopyFailed, QStringLiteral("cannot read all of"), source.fileName());
        const PackResult written = writeIntoData(piece.constData(), piece.size(), sha1);
        if (!written)
            return written;
        copied += piece.size();
    }
    return PackResult::success();
}

PackResult PaketRHSWriter::writeIntoData(const char* data, qint64 size, QCryptographicHash* sha1)
{
    if (sha1)
        sha1->addData(data, int(size));
    if (m_data->write(data, size) != size)
        return PackResult::fileFailure(CopyFailed, QStringLiteral("cannot write"), m_data->fileName());
    return PackResult::success();
}

int PaketRHSWriter::addSymmetricKey(const QString& wrappedKey)
{
    m_wrappedKey = wrappedKey;
    // Always 0; an empty key is refused later, by writePackage.
    return 0;
}

int PaketRHSWriter::setSender(const QString& company, const QString& unitName, const QByteArray& certificate)
{
    // Any other certificate size clears the sender, so writePackage then fails with NoSender.
    if (certificate.size() != F::CertificateSize) {
        m_sender.clear();
        return 1;
    }
    // The fields come in the order the reader's sender check expects: three texts, then the
    // certificate bytes.
    m_sender = E::sequence(E::text(company) + E::text(unitName) + E::text(hardwareAddress()) + E::bytes(certificate));
    return 0;
}

QByteArray PaketRHSWriter::headerBytes() const
{
    // The elements follow decodeHeader's reading order, with the sender last. The count always
    // takes four bytes, so a count of 3 becomes 01 04 03 00 00 00.
    return E::text(QString::fromLatin1(F::KindTag)) + E::bytes(m_wrappedKey.toLatin1())
        + E::integer(m_count, F::CountBytes) + E::sequence(m_categories) + m_sender;
}

PackResult PaketRHSWriter::writePackage(const QString& path, bool overwrite)
{
    if (m_wrappedKey.isEmpty())
        return PackResult::failure(NoWrappedKey, QStringLiteral("no wrapped key"));
    if (m_sender.isEmpty())
        return PackResult::failure(NoSender, QStringLiteral("no sender data"));
    if (QFileInfo::exists(path) && !overwrite)
        return PackResult::failure(TargetExists, path + QStringLiteral(" exists"));

    // The target is replaced only once the new package is complete: a failure leaves the
    // previous package as it was.
    QSaveFile out(path);
    // The failure cause depends on whether a target is already there to be replaced.
    if (!out.open(QIODevice::WriteOnly))
        return PackResult::fileFailure(
            QFileInfo::exists(path) ? DeleteFailed : FlushFailed, QStringLiteral("cannot write"), path);
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    const qint64 dataSize = m_data->size();
    // The data area gets a raw tag byte and a size varint, the form takeSenderAndDataArea reads.
    // The first marker follows right after the size.
    const QByteArray head
        = headerBytes() + static_cast<char>(F::TagDataArea) + E::varint(static_cast<quint64>(dataSize));
    // total includes the trailer, so written reports the full total only after the trailer is
    // written and the commit succeeds.
    const qint64 total = head.size() + dataSize + F::TrailerSize;
    // The digest is taken on its own thread while the pieces are written.
    HashBehind sha1Behind(sha1);
    sha1Behind.add(head);
    bool ok = out.write(head) == head.size();
    // errno is taken right after a failed write, since later calls may change it, and is put back
    // before the failure is built.
    int error = ok ? 0 : errno;
    // Pending writes to the data file are flushed before seeking to its start, so the copy reads
    // every byte added.
    m_data->flush();
    m_data->seek(0);
    qint64 done = head.size();
    while (ok && done - head.size() < dataSize) {
        const QByteArray piece = m_data->read(F::CopyPieceSize);
        // An early empty read from the data file ends the copy as a failure rather than writing a
        // short data area.
        if (piece.isEmpty()) {
            ok = false;
            break;
        }
        sha1Behind.add(piece);
        ok = out.write(piece) == piece.size();
        error = ok ? 0 : errno;
        done += piece.size();
        emit written(done, total);
    }
    sha1Behind.finish();
    // A 20-byte digest as a bytes element is 00 14 followed by the digest: the 22 bytes of
    // TrailerSize.
    const QByteArray trailer = E::bytes(sha1.result());
    if (ok && out.write(trailer) != trailer.size()) {
        ok = false;
        error = errno;
    }
    if (ok && !out.commit()) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        out.cancelWriting();
        errno = error;
        return PackResult::fileFailure(FlushFailed, QStringLiteral("cannot write"), path);
    }
    emit written(total, total);
    // Success clears the categories, key and sender and opens a new data file, so the writer can
    // build another package.
    reset();
    return PackResult::success();
}

QString PaketRHSWriter::hardwareAddress()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    // The first interface that is not loopback, in the order allInterfaces lists them, supplies
    // the address in upper case; with none, the address is empty.
    for (const QNetworkInterface& nic : interfaces) {
        if (!nic.flags().testFlag(QNetworkInterface::IsLoopBack))
            return nic.hardwareAddress().toUpper();
    }
    return QString();
}
