/*
 * Checks and extracts the data area of a package file. locate walks backward from the trailer to
 * place each category's bytes behind its marker. hashOnce reads everything before the trailer
 * once, taking the whole-file SHA-1 beside each category's SHA-1, and copyAndHash reads one
 * category, optionally into a target file. verifyCategories and extract place the categories first
 * when the spans do not match the header's category count, and every failure keeps its reason in
 * m_error.
 */
#include "PaketRHSData.h"

#include "HashBehind.h"
#include "PaketRHSFormat.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

namespace F = PaketRHSFormat;

PaketRHSData::PaketRHSData(const QString& path)
    : m_path(path)
{
}

// Anything in the package that does not add up is damage: the bidder can only fetch it again.
PackResult PaketRHSData::fail(const QString& why, PackResult::Cause cause)
{
    m_error = why;
    // Every failure raised here carries code 1.
    return PackResult::failure(1, why, cause);
}

PackResult PaketRHSData::failFile(const QString& action, const QString& path)
{
    const PackResult r = PackResult::fileFailure(1, action, path);
    m_error = r.reason();
    return r;
}

PackResult PaketRHSData::verifyWholeDigest(const Progress& progress)
{
    QCryptographicHash whole(QCryptographicHash::Sha1);
    return hashOnce(whole, nullptr, progress);
}

PackResult PaketRHSData::verifyAll(const PaketRHSReader& header, const Progress& progress)
{
    // Placing the categories reads only their markers; what it finds is told only once the
    // whole digest holds.
    const PackResult located = locate(header);
    QCryptographicHash whole(QCryptographicHash::Sha1);
    QVector<QByteArray> digests;
    // Category digests are taken only when locating worked, but the whole digest is checked either
    // way, and its failure is reported before any locate failure.
    const PackResult hashed = hashOnce(whole, located ? &digests : nullptr, progress);
    if (!hashed)
        return hashed;
    if (!located) {
        m_error = located.reason();
        return located;
    }
    for (int i = 0; i < m_spans.size(); ++i) {
        // A digest missing from the list comes back empty from value, so it counts as a mismatch.
        if (digests.value(i) != header.fileCategories()[i].sha1)
            return fail(QStringLiteral("category %1: digest does not match its data").arg(i + 1));
    }
    m_error.clear();
    return PackResult::success();
}

// Hashes everything before the trailer once, feeding each placed category's bytes to a digest
// of its own as they pass, and compares the trailer with the whole digest.
PackResult PaketRHSData::hashOnce(
    QCryptographicHash& whole, QVector<QByteArray>* categoryDigests, const Progress& progress)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return failFile(QStringLiteral("cannot read the package"), m_path);
    const qint64 covered = file.size() - F::TrailerSize;
    // A file shorter than the trailer cannot hold one.
    if (covered < 0)
        return fail(QStringLiteral("package digest: wanted %1 bytes, found %2").arg(F::TrailerSize).arg(file.size()));
    QCryptographicHash category(QCryptographicHash::Sha1);
    // The whole-file digest is taken beside the category digests of the same piece.
    HashBehind wholeBehind(whole);
    int next = 0;
    qint64 done = 0;
    while (done < covered) {
        const QByteArray piece = file.read(qMin(F::CopyPieceSize, covered - done));
        if (piece.isEmpty())
            return fail(QStringLiteral("package: read failed at %1").arg(done));
        wholeBehind.add(piece);
        // The spans lie in order and never overlap; a piece may hold the end of one and the
        // start of the next.
        for (qint64 at = done; categoryDigests && next < m_spans.size() && at < done + piece.size();) {
            const Span& span = m_spans[next];
            const qint64 from = qMax(at, span.start);
            const qint64 to = qMin(done + piece.size(), span.start + span.size);
            if (from < to)
                category.addData(piece.constData() + (from - done), int(to - from));
            // The span goes on into the next piece, so its digest stays open.
            if (to < span.start + span.size)
                break;
            categoryDigests->append(category.result());
            category.reset();
            at = to;
            ++next;
        }
        done += piece.size();
        if (progress)
            progress(done, covered);
    }
    const QByteArray trailer = file.read(F::TrailerSize);
    // The worker may still be hashing, so finish must come before whole.result() is read.
    wholeBehind.finish();
    // The trailer must be two fixed bytes followed by the whole digest.
    if (trailer != QByteArray("\x00\x14", 2) + whole.result())
        return fail(QStringLiteral("package digest does not match its content"));
    return PackResult::success();
}

PackResult PaketRHSData::locate(const PaketRHSReader& header)
{
    m_spans.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return failFile(QStringLiteral("cannot read the package"), m_path);
    const auto& categories = header.fileCategories();
    const qint64 dataStart = header.dataAreaStart();
    if (dataStart < 0)
        return fail(QStringLiteral("data area: not found after the sender data"));
    // The data area must end exactly where the trailer begins.
    if (dataStart + header.dataAreaSize() + F::TrailerSize != file.size())
        return fail(QStringLiteral("data area: announced %1 bytes, found %2")
                        .arg(header.dataAreaSize())
                        .arg(file.size() - F::TrailerSize - dataStart));
    m_spans.resize(categories.size());
    qint64 end = file.size() - F::TrailerSize;
    // Categories are placed from the last one backward, each ending just before the next and
    // preceded by one marker byte. With the trailer at 900 and sizes 100 and 50, the second
    // category spans 850 to 899 with its marker at 849. The first spans 749 to 848 with its marker
    // at 748, and 748 must then be the data area's start.
    for (int i = categories.size() - 1; i >= 0; --i) {
        const qint64 start = end - categories[i].size;
        char marker = 0;
        // The marker must lie inside the data area, not in the sender data before it.
        if (start - 1 < dataStart || !file.seek(start - 1) || !file.getChar(&marker) || marker != F::CategoryMarker)
            return fail(
                QStringLiteral("category %1: no marker before its %2 bytes").arg(i + 1).arg(categories[i].size));
        m_spans[i] = { start, categories[i].size };
        end = start - 1;
    }
    // Bytes between the data start and the first marker count as damage too.
    if (end != dataStart)
        return fail(QStringLiteral("data area: %1 bytes not covered by any category").arg(end - dataStart));
    return PackResult::success();
}

PackResult PaketRHSData::copyAndHash(
    int i, const QByteArray& wanted, const QString& target, const Progress& progress, qint64 doneBefore, qint64 total)
{
    const Span span = m_spans.value(i);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(span.start))
        return failFile(QStringLiteral("cannot read the package"), m_path);
    // An empty target means checking only, so nothing is opened or written.
    QSaveFile out(target);
    if (!target.isEmpty() && !out.open(QIODevice::WriteOnly))
        return failFile(QStringLiteral("cannot write"), target);
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    qint64 done = 0;
    while (done < span.size) {
        const QByteArray piece = file.read(qMin(F::CopyPieceSize, span.size - done));
        if (piece.isEmpty())
            return fail(QStringLiteral("category %1: read failed at %2").arg(i + 1).arg(done));
        sha1.addData(piece);
        if (!target.isEmpty() && out.write(piece) != piece.size())
            return failFile(QStringLiteral("cannot write"), target);
        done += piece.size();
        if (progress)
            progress(doneBefore + done, total);
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, which comes
    // after the digest matches. A bad category therefore never replaces the target.
    if (sha1.result() != wanted)
        return fail(QStringLiteral("category %1: digest does not match its data").arg(i + 1));
    if (!target.isEmpty() && !out.commit())
        return failFile(QStringLiteral("cannot write"), target);
    return PackResult::success();
}

PackResult PaketRHSData::verifyCategories(const PaketRHSReader& header, const Progress& progress)
{
    // Spans left from an earlier locate are reused when their count matches the header.
    if (m_spans.size() != header.fileCategories().size()) {
        const PackResult located = locate(header);
        if (!located)
            return located;
    }
    qint64 total = 0;
    for (const Span& s : m_spans)
        total += s.size;
    qint64 done = 0;
    for (int i = 0; i < m_spans.size(); ++i) {
        // Progress runs over the sum of all category sizes, continuing from the categories already
        // checked.
        const PackResult checked = copyAndHash(i, header.fileCategories()[i].sha1, QString(), progress, done, total);
        if (!checked)
            return checked;
        done += m_spans[i].size;
    }
    return PackResult::success();
}

PackResult PaketRHSData::extract(const PaketRHSReader& header, int i, const QString& target, const Progress& progress)
{
    if (m_spans.size() != header.fileCategories().size()) {
        const PackResult located = locate(header);
        if (!located)
            return located;
    }
    // An index outside the placed categories is refused before any read.
    if (i < 0 || i >= m_spans.size())
        return fail(QStringLiteral("category %1: not in the package").arg(i + 1));
    // Progress here runs over this category's size alone.
    return copyAndHash(i, header.fileCategories()[i].sha1, target, progress, 0, m_spans[i].size);
}
