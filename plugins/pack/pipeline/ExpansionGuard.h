#pragma once

#include "PackResult.h"

#include <QString>

#include <functional>

// Keeps the opening of a package from filling the disk. A small package can expand to
// hundreds of gigabytes; the guard watches the bytes one category expands to and stops it
// when it passes the category limit (a setting) or when writing on would leave less than a
// reserve free on the output's file system: min(512 MB, 5 % of its size).
class ExpansionGuard {
public:
    // Code of a stopped expansion; the cause tells which rule stopped it.
    enum : int { Held = 3 };

    struct Space {
        qint64 available = -1; // bytes an ordinary user may still write; -1 unknown
        qint64 total = -1;
    };
    using SpaceProbe = std::function<Space(const QString& folder)>;

    static constexpr qint64 kDefaultCategoryLimit = qint64(64) << 30;
    static constexpr qint64 kLargestReserve = qint64(512) << 20;
    // The free space is asked after each this many bytes written, not on every write.
    static constexpr qint64 kProbeEvery = qint64(1) << 20;

    explicit ExpansionGuard(const QString& outputPath);

    // Call before writing bytes more to the output; a failure means stop and remove it.
    PackResult admit(qint64 bytes);
    // Before writing bytes into folder in one go: room for them above the reserve.
    static PackResult ensureRoom(const QString& folder, qint64 bytes);

    // The reserve kept free on a file system of this size.
    static qint64 reserveFor(qint64 total);
    // The category limit; the program sets it from its setting at start-up.
    static qint64 categoryLimit();
    static void setCategoryLimit(qint64 bytes);
    // Replaces the question to the system about free space (tests); an empty probe restores it.
    static void setSpaceProbe(SpaceProbe probe);

private:
    static PackResult checkSpace(const QString& folder, qint64 headroom, const QString& path);

    QString m_path;
    QString m_folder;
    qint64 m_limit;
    qint64 m_written = 0;
    qint64 m_sinceProbe = kProbeEvery;
};
