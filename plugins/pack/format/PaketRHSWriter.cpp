#include "PaketRHSWriter.h"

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
    if (!m_data->open())
        emit addDebugInfo(QStringLiteral("gagal buka file temporary"));
}

bool PaketRHSWriter::addFileCategory(const QString& id, const QString& fileName, const QString& folder)
{
    const QString path = folder + QDir::separator() + fileName;
    QFile source(path);
    if (!m_data->isOpen() || !m_data->isWritable()) {
        emit addLog(QStringLiteral("PaketRHSWriter"), QStringLiteral("file Output tidak dapat ditulisi/belum diset."));
        return false;
    }
    if (!source.open(QIODevice::ReadOnly)) {
        qCWarning(lcPack) << "PaketRHSWriter::addFileCategory() cannot read" << path;
        return false;
    }
    const qint64 size = source.size();
    if (m_nextOffset + 1 + size > F::MaxDataAreaSize) {
        qCWarning(lcPack) << "PaketRHSWriter::addFileCategory() data area would pass 2^31 bytes";
        return false;
    }
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    bool ok = m_data->putChar(F::CategoryMarker);
    qint64 copied = 0;
    while (ok && copied < size) {
        const QByteArray piece = source.read(F::CopyPieceSize);
        if (piece.isEmpty())
            break;
        sha1.addData(piece);
        ok = m_data->write(piece) == piece.size();
        copied += piece.size();
    }
    source.close();
    QFile::remove(path);
    if (!ok || copied != size) {
        qCWarning(lcPack) << "PaketRHSWriter::addFileCategory() copy failed at" << copied << "of" << size;
        return false;
    }

    const QByteArray record = E::text(id) + E::text(fileName) + E::integer(static_cast<quint64>(m_nextOffset))
        + E::integer(static_cast<quint64>(size)) + E::bytes(sha1.result());
    const QByteArray category = E::sequence(E::integer(F::KindFile) + E::sequence(record));
    m_categories += category;
    m_nextOffset += size + 1;
    ++m_count;

    emit addLog(QStringLiteral("Menambah kategori file"),
                QStringList{QStringLiteral("ID Kategori: ") + id, QStringLiteral("Nama file: ") + fileName,
                            QStringLiteral("Path File: ") + path});
    emit addLog(QStringLiteral("Metadata ODB Kategori file"), QString::fromLatin1(category.toHex()));
    return true;
}

int PaketRHSWriter::addSymmetricKey(const QString& wrappedKey)
{
    m_wrappedKey = wrappedKey;
    return 0;
}

int PaketRHSWriter::setSender(const QString& company, const QString& unitName, const QByteArray& certificate)
{
    if (certificate.size() != F::CertificateSize) {
        m_sender.clear();
        return 1;
    }
    m_sender = E::sequence(E::text(company) + E::text(unitName) + E::text(hardwareAddress()) + E::bytes(certificate));
    return 0;
}

QByteArray PaketRHSWriter::headerBytes() const
{
    return E::text(QString::fromLatin1(F::KindTag)) + E::bytes(m_wrappedKey.toLatin1())
        + E::integer(m_count, F::CountBytes) + E::sequence(m_categories) + m_sender;
}

int PaketRHSWriter::writePackage(const QString& path, bool overwrite)
{
    if (m_wrappedKey.isEmpty())
        return NoWrappedKey;
    if (m_sender.isEmpty())
        return NoSender;
    if (QFileInfo::exists(path) && !overwrite)
        return TargetExists;

    // The target is replaced only once the new package is complete: a failure leaves the
    // previous package as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qCWarning(lcPack) << "PaketRHSWriter::writePackage() cannot write" << path;
        return QFileInfo::exists(path) ? DeleteFailed : FlushFailed;
    }
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    const qint64 dataSize = m_data->size();
    const QByteArray head = headerBytes() + static_cast<char>(F::TagDataArea) + E::varint(static_cast<quint64>(dataSize));
    const qint64 total = head.size() + dataSize + F::TrailerSize;
    sha1.addData(head);
    bool ok = out.write(head) == head.size();
    m_data->flush();
    m_data->seek(0);
    qint64 done = head.size();
    while (ok && done - head.size() < dataSize) {
        const QByteArray piece = m_data->read(F::CopyPieceSize);
        if (piece.isEmpty()) {
            ok = false;
            break;
        }
        sha1.addData(piece);
        ok = out.write(piece) == piece.size();
        done += piece.size();
        emit written(done, total);
    }
    const QByteArray trailer = E::bytes(sha1.result());
    ok = ok && out.write(trailer) == trailer.size();
    if (!ok || !out.commit()) {
        qCWarning(lcPack) << "PaketRHSWriter::writePackage() writing failed:" << out.errorString();
        out.cancelWriting();
        return FlushFailed;
    }
    emit written(total, total);
    reset();
    return Written;
}

QString PaketRHSWriter::hardwareAddress()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        if (!nic.flags().testFlag(QNetworkInterface::IsLoopBack))
            return nic.hardwareAddress().toUpper();
    }
    return QString();
}
