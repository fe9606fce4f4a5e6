#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

struct zip;
struct zip_source;

// A zip archive held in memory, read with libzip: the container of every .xlsx workbook.
// Parts are read with a size bound, so a part that unpacks to far more than it claims cannot
// fill the memory.
class ZipArchive {
public:
    enum class Read { Ok, Missing, TooLarge, Damaged };

    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens the archive in bytes (kept by the object); false with errorString() when the
    // bytes are not a zip archive.
    [[nodiscard]] bool open(const QByteArray& bytes);
    bool contains(const QString& name) const;
    // Unpacks one part into out; a part larger than limit gives TooLarge after at most
    // limit + 1 bytes were unpacked.
    [[nodiscard]] Read read(const QString& name, qint64 limit, QByteArray& out) const;
    QString errorString() const { return m_error; }

    // A copy of the archive in original with the given parts replaced (or added when new);
    // every other part keeps its bytes and its place.
    [[nodiscard]] static bool rewrite(
        const QByteArray& original, const QMap<QString, QByteArray>& parts, QByteArray& out, QString& error);

private:
    void close();

    QByteArray m_bytes;
    zip* m_zip = nullptr;
    mutable QString m_error;
};
