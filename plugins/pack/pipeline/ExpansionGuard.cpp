/*
 * Counts the bytes one category expands to and answers each admit with success or a Held failure.
 * The running total is checked first, against the limit read when the guard was made. Then, once a
 * megabyte has gathered since the last look, the free space is checked against a reserve. Free
 * space comes from QStorageInfo unless a probe was installed. The probe and the limit are
 * process-wide and shared by every guard. Since m_sinceProbe starts at kProbeEvery, the first
 * admit that stays under the limit always asks for the space.
 */
#include "ExpansionGuard.h"

#include "PackLogging.h"

#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>

#include <atomic>

namespace {

// Read by each guard in its constructor, so a changed limit reaches only guards made after the
// change.
std::atomic<qint64> g_categoryLimit { ExpansionGuard::kDefaultCategoryLimit };

QMutex g_probeLock;
ExpansionGuard::SpaceProbe g_probe;

ExpansionGuard::Space systemSpace(const QString& folder)
{
    const QStorageInfo storage(folder);
    // Returns the default -1/-1, which checkSpace lets through.
    if (!storage.isValid() || !storage.isReady())
        return {};
    return { storage.bytesAvailable(), storage.bytesTotal() };
}

ExpansionGuard::Space spaceOf(const QString& folder)
{
    ExpansionGuard::SpaceProbe probe;
    {
        QMutexLocker lock(&g_probeLock);
        // The probe is copied under the lock and called outside it, so a slow probe does not hold
        // the lock.
        probe = g_probe;
    }
    return probe ? probe(folder) : systemSpace(folder);
}

QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
}

} // namespace

ExpansionGuard::ExpansionGuard(const QString& outputPath)
    : m_path(outputPath)
    , m_folder(QFileInfo(outputPath).absolutePath())
    , m_limit(categoryLimit())
{
}

PackResult ExpansionGuard::admit(qint64 bytes)
{
    m_written += bytes;
    // With the default 64 GiB limit, the write that takes the total past 68719476736 bytes fails
    // even when the disk has room.
    if (m_written > m_limit)
        return PackResult::failure(Held,
            QStringLiteral("stopped expanding %1: the category expands beyond the limit of %2 bytes")
                .arg(m_path)
                .arg(m_limit),
            PackResult::Cause::TooLarge);
    m_sinceProbe += bytes;
    if (m_sinceProbe < kProbeEvery)
        return PackResult::success();
    m_sinceProbe = 0;
    // Headroom is one megabyte, or the whole write if larger.
    return checkSpace(m_folder, qMax(bytes, kProbeEvery), m_path);
}

PackResult ExpansionGuard::ensureRoom(const QString& folder, qint64 bytes)
{
    return checkSpace(folder, bytes, folder);
}

PackResult ExpansionGuard::checkSpace(const QString& folder, qint64 headroom, const QString& path)
{
    const Space space = spaceOf(folder);
    // A file system that does not tell its space cannot be watched; the limit still holds.
    if (space.available < 0 || space.total <= 0)
        return PackResult::success();
    const qint64 reserve = reserveFor(space.total);
    if (space.available - headroom >= reserve)
        return PackResult::success();
    qCWarning(lcPack).noquote() << "ExpansionGuard: stopping at" << megabytes(space.available) << "free, reserve"
                                << megabytes(reserve);
    return PackResult::failure(Held,
        QStringLiteral("stopped expanding %1: only %2 would stay free on its disk, less than the %3 kept in reserve")
            .arg(path, megabytes(qMax<qint64>(0, space.available - headroom)), megabytes(reserve)),
        PackResult::Cause::DiskFull);
}

qint64 ExpansionGuard::reserveFor(qint64 total)
{
    // Five per cent, capped at 512 MiB: a disk of 10 GiB or more keeps exactly 512 MiB, and a 2000
    // MB disk keeps 100 MB.
    return qMin(kLargestReserve, total / 20);
}

qint64 ExpansionGuard::categoryLimit()
{
    return g_categoryLimit.load();
}

void ExpansionGuard::setCategoryLimit(qint64 bytes)
{
    // Zero or a negative value restores the 64 GiB default rather than lifting the limit.
    g_categoryLimit.store(bytes > 0 ? bytes : kDefaultCategoryLimit);
}

void ExpansionGuard::setSpaceProbe(SpaceProbe probe)
{
    QMutexLocker lock(&g_probeLock);
    g_probe = std::move(probe);
}
