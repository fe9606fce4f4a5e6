// Opening a category straight out of the package, with no intermediate file: the cipher text is
// decrypted in place as the expander reads it, and the expanded container is split into files
// as it forms, on a thread of its own behind a bounded queue.
#include "EnkripsiDuvez.h"

#include "ByteQueue.h"
#include "CbcReadView.h"
#include "ExpansionGuard.h"
#include "QueltoCompress.h"
#include "bzip2/ParallelExpander.h"
#include "format/GabungFile.h"

#include <QFile>
#include <QScopeGuard>

#include <thread>

namespace {

// Expanded bytes waiting for the split: two blocks' worth keeps both sides busy, as the split
// (a digest and a write) runs far faster than the expansion that fills it.
constexpr std::size_t kQueueBytes = 2 * 1024 * 1024;

} // namespace

PackResult EnkripsiDuvez::openFromPackage(
    const QString& package, qint64 start, qint64 size, const QString& folder, const QByteArray& kunci, bool writeFiles)
{
    m_cancel.store(0);
    QFile file(package);
    if (!file.open(QIODevice::ReadOnly)) {
        emit addLog(QStringLiteral("bukaFile - Gagal membuka berkas"), package);
        return PackResult::readFailure(DecryptFailed, QStringLiteral("cannot read"), package);
    }
    CbcReadView view(file, start, size, kunci, kIvByte, newCipherMode, kPiece);
    view.setThreadCount(threadCount());
    const PackResult opened = openView(view, package);
    if (!opened)
        return opened;

    ByteQueue queue(kQueueBytes);
    PackResult split;
    std::thread splitter([&] {
        GabungFile merger;
        split
            = merger.demergeStream([&queue](char* data, qint64 n) { return qint64(queue.pull(data, std::size_t(n))); },
                folder, writeFiles ? GabungFile::SplitMode::Extract : GabungFile::SplitMode::CheckOnly);
        queue.stopReading();
    });

    ExpansionGuard guard(folder + QLatin1Char('/'));
    PackResult held = PackResult::success();
    ParallelExpander expander(threadCount(), [&](const char* p, std::size_t n) {
        if (writeFiles) {
            held = guard.admit(qint64(n));
            if (!held)
                return false;
        }
        return queue.push(p, n);
    });
    stage(0, 100);
    expander.progress = [this](std::int64_t done, std::int64_t total) { reportBytes(done, total); };
    int code;
    {
        setStageFlag(&expander.cancelFlag());
        const auto release = qScopeGuard([this] { setStageFlag(nullptr); });
        code = m_cancel.load() ? int(ParallelExpander::Cancelled) : expander.run(view);
    }
    queue.close(code == ParallelExpander::Success);
    splitter.join();
    return streamResult(code, held, split, view, package);
}

// The view opens by decrypting the last piece: a wrong length or padding shows there, before
// any expansion, with the same log lines as the file-by-file decryption.
PackResult EnkripsiDuvez::openView(CbcReadView& view, const QString& package)
{
    switch (view.openView()) {
    case CbcReadView::Success:
        return PackResult::success();
    case CbcReadView::ReadFailed:
        return PackResult::readFailure(DecryptFailed, QStringLiteral("cannot read"), package);
    case CbcReadView::NoCipher:
        kodeKesalahan = NoMode;
        return PackResult::failure(NoMode, QStringLiteral("the cipher mode is not available"));
    case CbcReadView::KeyRefused:
        kodeKesalahan = KeyRefusedOpening;
        return PackResult::failure(
            KeyRefusedOpening, QStringLiteral("the cipher refused the package key (code %1)").arg(view.cipherCode()));
    default:
        break;
    }
    emit addLog(
        QStringLiteral("bukaFile - gagal akhirBuka (plain)"), QString::fromLatin1(view.lastPieceCipher().toHex()));
    // As in the file-by-file decryption: where the refused piece ends, which is the span's end.
    emit addLog(QStringLiteral("bukaFile - gagal akhirBuka (indexPlain)"), QString::number(view.spanSize()));
    return PackResult::failure(DecryptFailed,
        QStringLiteral("akhirBuka refused the last piece of the category in %1 (code %2)")
            .arg(package)
            .arg(view.cipherCode()),
        PackResult::Cause::DamagedPackage);
}

// Which failure is told when several stages stopped: the disk guard, a cancel, a read of the
// package, the expansion (the split then only ran out of bytes), and last the split itself.
PackResult EnkripsiDuvez::streamResult(
    int code, const PackResult& held, const PackResult& split, const CbcReadView& view, const QString& package)
{
    if (!held)
        return held;
    if (code == ParallelExpander::Cancelled || m_cancel.load())
        return PackResult::failure(ExpandFailed, QStringLiteral("cancelled"));
    if (view.readFailure() != CbcReadView::Success)
        return PackResult::readFailure(DecryptFailed, QStringLiteral("cannot read"), package);
    // The splitter stopping early makes the expander's hand-over fail; its own reason counts.
    if (code != ParallelExpander::Success && !(code == ParallelExpander::WriteFailed && !split)) {
        const bool damaged = code != BZ_MEM_ERROR && code != BZ_IO_ERROR && code != ParallelExpander::WriteFailed;
        const PackResult expanded = PackResult::failure(code, QStringLiteral("bzip2 ") + QueltoCompress::codeName(code),
            damaged ? PackResult::Cause::DamagedPackage : PackResult::Cause::Unknown);
        emit addLog(QStringLiteral("bukaFile - Gagal decompresi"), package + QStringLiteral(": ") + expanded.reason());
        return expanded.as(ExpandFailed, QStringLiteral("expanding"));
    }
    if (!split) {
        emit addLog(QStringLiteral("bukaFile - Gagal demergeFile"), split.reason());
        return split.as(SplitFailed, QStringLiteral("extracting"));
    }
    jumpTo(100);
    return PackResult::success();
}
