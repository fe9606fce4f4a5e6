#pragma once

#include "PackResult.h"
#include "PaketRHSReader.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QCryptographicHash;

// The data area of a package read by streaming: the whole-file digest, each category's
// place and digest, and copying a category out. Memory stays constant whatever the size.
class PaketRHSData {
public:
    // Bytes handled so far, of the total this step will handle.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    struct Span {
        qint64 start = 0; // first byte of the category's data (after its marker)
        qint64 size = 0;
    };

    explicit PaketRHSData(const QString& path);

    // The package ends with 00 14 and the SHA-1 of every byte before them.
    PackResult verifyWholeDigest(const Progress& progress = {});
    // Places the file categories: from the end, each is the last `size` bytes of what is
    // left, preceded by its marker, and together they fill the data area exactly.
    PackResult locate(const PaketRHSReader& header);
    // Each category's bytes hash to the digest its record carries.
    PackResult verifyCategories(const PaketRHSReader& header, const Progress& progress = {});
    // The three checks above (whole digest, places, category digests) in one read of the
    // package, failing with what the first of them to fail, in that order, would tell.
    PackResult verifyAll(const PaketRHSReader& header, const Progress& progress = {});
    // Copies category i to target (replacing it), checking its digest on the way; a
    // mismatch removes the target.
    PackResult extract(const PaketRHSReader& header, int i, const QString& target, const Progress& progress = {});

    const QVector<Span>& spans() const { return m_spans; }
    QString path() const { return m_path; }
    QString errorText() const { return m_error; }

private:
    // Whole digest always; with categoryDigests, each placed category's digest too.
    PackResult hashOnce(QCryptographicHash& whole, QVector<QByteArray>* categoryDigests, const Progress& progress);
    PackResult fail(const QString& why, PackResult::Cause cause = PackResult::Cause::DamagedPackage);
    PackResult failFile(const QString& action, const QString& path);
    PackResult copyAndHash(int i, const QByteArray& wanted, const QString& target, const Progress& progress,
        qint64 doneBefore, qint64 total);

    QString m_path;
    QVector<Span> m_spans;
    QString m_error;
};
