/*
 * Builds PackResult values and turns system error numbers into the causes that causeName and
 * advice put into words. fileFailure and readFailure read errno first, classify it and append the
 * system's message to the reason. as() and withCause() copy a failure with a new code or cause and
 * hand a success back unchanged.
 */
#include "PackResult.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

PackResult::Cause causeOfErrno(int error)
{
    // Disk-space errors map to DiskFull and permission or read-only errors to FolderNotWritable;
    // everything else is Unknown.
    switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return PackResult::Cause::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return PackResult::Cause::FolderNotWritable;
    default:
        return PackResult::Cause::Unknown;
    }
}

PackResult::Cause folderCause(const QString& path)
{
    const QFileInfo info(path);
    // A directory path is checked itself, any other path through its parent; a folder that is
    // missing gives Unknown.
    const QFileInfo folder(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
    return folder.isDir() && !folder.isWritable() ? PackResult::Cause::FolderNotWritable : PackResult::Cause::Unknown;
}

QString withSystemAnswer(const QString& action, const QString& path, int error)
{
    QString reason = action + QLatin1Char(' ') + path;
    if (error != 0)
        reason += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    return reason;
}

} // namespace

PackResult PackResult::failure(int code, const QString& reason, Cause cause)
{
    PackResult r;
    r.m_ok = false;
    r.m_code = code;
    r.m_reason = reason;
    r.m_cause = cause;
    return r;
}

PackResult PackResult::fileFailure(int code, const QString& action, const QString& path)
{
    // errno is read before any other call can overwrite it.
    const int error = errno;
    Cause cause = causeOfErrno(error);
    if (cause == Cause::Unknown)
        cause = folderCause(path);
    return failure(code, withSystemAnswer(action, path, error), cause);
}

PackResult PackResult::readFailure(int code, const QString& action, const QString& path)
{
    const int error = errno;
    // Only disk space is blamed for a read; a permission error stays Unknown.
    const Cause cause = causeOfErrno(error) == Cause::DiskFull ? Cause::DiskFull : Cause::Unknown;
    return failure(code, withSystemAnswer(action, path, error), cause);
}

PackResult PackResult::as(int code, const QString& context) const
{
    // A success passes through, so any result can be wrapped without checking it first.
    if (m_ok)
        return *this;
    PackResult r = *this;
    r.m_code = code;
    if (!context.isEmpty())
        r.m_reason = context + QStringLiteral(": ") + m_reason;
    return r;
}

PackResult PackResult::withCause(Cause cause) const
{
    PackResult r = *this;
    // A success keeps its Unknown cause.
    if (!m_ok)
        r.m_cause = cause;
    return r;
}

QString PackResult::causeName() const
{
    switch (m_cause) {
    case Cause::DiskFull:
        return QStringLiteral("disk full");
    case Cause::FolderNotWritable:
        return QStringLiteral("folder not writable");
    case Cause::DamagedPackage:
        return QStringLiteral("damaged package");
    case Cause::WrongKey:
        return QStringLiteral("wrong private key");
    case Cause::Unknown:
        break;
    }
    // Unknown gives an empty string.
    return QString();
}

QString PackResult::advice() const
{
    switch (m_cause) {
    case Cause::DiskFull:
        return QStringLiteral("Ruang penyimpanan penuh; kosongkan sebagian ruang lalu ulangi.");
    case Cause::FolderNotWritable:
        return QStringLiteral("Folder tujuan tidak dapat ditulisi; pilih folder lain atau periksa izinnya.");
    case Cause::DamagedPackage:
        return QStringLiteral("File paket rusak atau tidak lengkap; unduh ulang paketnya.");
    case Cause::WrongKey:
        return QStringLiteral("Kunci privat tidak cocok dengan paket ini.");
    case Cause::Unknown:
        break;
    }
    // Unknown gives an empty string, so there is no advice to show.
    return QString();
}
