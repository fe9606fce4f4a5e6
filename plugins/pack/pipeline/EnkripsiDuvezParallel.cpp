// Sealing on several threads. The package bytes are exactly those of the one-thread stages.
#include "EnkripsiDuvez.h"

#include "PackLogging.h"
#include "QueltoCompress.h"
#include "bzip2/ParallelCompressor.h"
#include "bzip2/WorkerPool.h"
#include "ciphers/CipherStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "format/GabungFile.h"

#include <QFile>
#include <QScopeGuard>
#include <QScopedPointer>

#include <climits>

namespace {

constexpr int kBzip2Level = 9;
constexpr qint64 kMergedRead = 1024 * 1024;
// Room past a full piece for the container's last write before the hand-over.
constexpr int kPendingSlack = 64 * 1024;

} // namespace

int EnkripsiDuvez::threadCount() const
{
    return m_threads > 0 ? m_threads : WorkerPool::coreCount();
}

void EnkripsiDuvez::reportBytes(qint64 done, qint64 total)
{
    while (total > INT_MAX) {
        total >>= 1;
        done >>= 1;
    }
    catchProgressBar(int(done), int(total));
}

// Sealing on several threads, with no file in between: the documents are merged straight into
// the parallel compressor (merging overlaps with compressing), and the joined stream is
// encrypted as it forms, whole cipher blocks at a time, with the padding at the end. The
// sealed bytes are those of the one-thread stages.
PackResult EnkripsiDuvez::sealInto(
    const QStringList& berkas, const ByteSink& sink, const QString& name, const QByteArray& kunci)
{
    m_cancel.store(0);
    // The cipher is set up first, so that a refused key costs no work.
    QScopedPointer<ModeAlgoritmaBC> mode(newCipherMode());
    const PackResult prepared = prepareMode(mode.data(), kunci, KeyRefusedSealing);
    if (!prepared)
        return prepared;
    jumpTo(5);
    const PackResult sealed = compressAndEncryptParallel(mode.data(), berkas, sink, name);
    if (!sealed)
        return sealed;
    jumpTo(50);
    return PackResult::success();
}

PackResult EnkripsiDuvez::sealToFile(const QStringList& berkas, const QString& output, const QByteArray& kunci)
{
    QFile out(output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return PackResult::fileFailure(EncryptFailed, QStringLiteral("cannot write"), output);
    PackResult sealed = sealInto(
        berkas,
        [&](const char* data, qint64 n) {
            return out.write(data, n) == n
                ? PackResult::success()
                : PackResult::fileFailure(EncryptFailed, QStringLiteral("cannot write"), output);
        },
        output, kunci);
    if (sealed && !out.flush()) {
        sealed = PackResult::fileFailure(EncryptFailed, QStringLiteral("cannot write"), output);
        emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), sealed.reason());
    }
    out.close();
    if (!sealed)
        QFile::remove(output);
    return sealed;
}

PackResult EnkripsiDuvez::compressAndEncryptParallel(
    ModeAlgoritmaBC* mode, const QStringList& berkas, const ByteSink& sink, const QString& name)
{
    const int block = mode->blokByte();
    QByteArray held;
    PackResult encryptFailure;
    auto encryptSome = [&](const char* data, std::size_t n) {
        held.append(data, int(n));
        const int whole = held.size() / block * block;
        if (whole == 0)
            return true;
        QByteArray result;
        const int code = mode->tambahTutup(held.left(whole), &result);
        if (code != CipherStatus::Success) {
            encryptFailure
                = PackResult::failure(EncryptFailed, QStringLiteral("tambahTutup refused (code %1)").arg(code));
            return false;
        }
        held.remove(0, whole);
        encryptFailure = sink(result.constData(), result.size()).as(EncryptFailed);
        return encryptFailure.isOk();
    };
    ParallelCompressor compressor(threadCount(), encryptSome, kBzip2Level);
    const qint64 total = inputSize(berkas);
    stage(5, 45);
    compressor.progress = [&](std::uint64_t done) { reportBytes(qint64(done), total); };
    int code = ParallelCompressor::Success;
    PackResult merged;
    {
        setStageFlag(&compressor.cancelFlag());
        const auto release = qScopeGuard([this] { setStageFlag(nullptr); });
        // The container reaches the compressor in pieces of a useful size, not entry by entry.
        // One buffer for the whole run (a reserved array keeps its room when emptied by resize).
        QByteArray pending;
        pending.reserve(int(kMergedRead) + kPendingSlack);
        auto hand = [&] {
            if (code == ParallelCompressor::Success && !pending.isEmpty())
                code = compressor.add(pending.constData(), std::size_t(pending.size()));
            pending.resize(0);
            return code == ParallelCompressor::Success;
        };
        GabungFile merger;
        merged = merger.mergeStream(
            berkas,
            [&](const char* data, qint64 n) {
                pending.append(data, int(n));
                return pending.size() < kMergedRead || hand();
            },
            name);
        if (merged && hand())
            code = compressor.finish();
    }
    if (!encryptFailure) {
        emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), encryptFailure.reason());
        return encryptFailure;
    }
    if (code != ParallelCompressor::Success) {
        const QString name = m_cancel.load() ? QStringLiteral("CANCELLED") : QueltoCompress::codeName(code);
        qCDebug(lcPack) << "ERROR PROSES KOMPRESI" << name;
        return PackResult::failure(CompressFailed,
            code == ParallelCompressor::Cancelled ? QStringLiteral("cancelled") : QStringLiteral("bzip2 ") + name);
    }
    if (!merged) {
        emit addLog(QStringLiteral("tutupFile - Gagal gabung"), merged.reason());
        return merged.as(MergeFailed, QStringLiteral("merging the documents"));
    }
    QByteArray result;
    const int finalCode = mode->akhirTutup(held, &result);
    if (finalCode != CipherStatus::Success) {
        const QString reason = QStringLiteral("akhirTutup refused (code %1)").arg(finalCode);
        emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), reason);
        return PackResult::failure(EncryptFailed, reason);
    }
    const PackResult written = sink(result.constData(), result.size()).as(EncryptFailed);
    if (!written)
        emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), written.reason());
    return written;
}
