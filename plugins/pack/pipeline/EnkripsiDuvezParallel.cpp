// The pipeline's stages on several threads: compression and encryption while sealing, decryption
// and expansion while opening. The package bytes are exactly those of the one-thread stages.
#include "EnkripsiDuvez.h"

#include "ExpansionGuard.h"
#include "PackLogging.h"
#include "ParallelDecryptor.h"
#include "QueltoCompress.h"
#include "bzip2/ParallelCompressor.h"
#include "bzip2/ParallelExpander.h"
#include "bzip2/WorkerPool.h"
#include "ciphers/CipherStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "format/GabungFile.h"

#include <QFile>
#include <QScopeGuard>
#include <QScopedPointer>

#include <cerrno>
#include <climits>

namespace {

constexpr int kBzip2Level = 9;
constexpr qint64 kMergedRead = 1024 * 1024;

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
        QByteArray pending;
        auto hand = [&] {
            if (code == ParallelCompressor::Success && !pending.isEmpty())
                code = compressor.add(pending.constData(), std::size_t(pending.size()));
            pending.clear();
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

// All but the last 1024-byte piece of the file is decrypted in parallel segments; the last piece
// goes through akhirBuka exactly as in the one-thread loop, so a file that does not end in a
// valid padding fails there with the same log lines.
PackResult EnkripsiDuvez::decryptParallel(QFile& from, QFile& to, ModeAlgoritmaBC* mode, const QByteArray& kunci)
{
    const int block = mode->blokByte();
    const qint64 size = from.size();
    const qint64 lastPieceStart = (size - 1) / kPiece * kPiece;
    const QByteArray iv(block, kIvByte);
    ParallelDecryptor decrypt(threadCount(), newCipherMode);
    stage(0, 70);
    decrypt.progress = [&](qint64 done) { reportBytes(done, size); };
    int code;
    {
        setStageFlag(&decrypt.cancelFlag());
        const auto release = qScopeGuard([this] { setStageFlag(nullptr); });
        code = m_cancel.load() ? int(ParallelDecryptor::Cancelled)
                               : decrypt.run(from, lastPieceStart, kunci, iv,
                                   [&to](const QByteArray& p) { return to.write(p) == p.size(); });
    }
    switch (code) {
    case ParallelDecryptor::Success:
        break;
    case ParallelDecryptor::Cancelled:
        return PackResult::failure(DecryptFailed, QStringLiteral("cancelled"));
    case ParallelDecryptor::ReadFailed:
        return PackResult::readFailure(DecryptFailed, QStringLiteral("cannot read"), from.fileName());
    case ParallelDecryptor::WriteFailed:
        return PackResult::fileFailure(DecryptFailed, QStringLiteral("cannot write"), to.fileName());
    default:
        emit addLog(QStringLiteral("bukaFile - gagal tambahBuka (plain)"), from.fileName());
        return PackResult::failure(DecryptFailed, QStringLiteral("tambahBuka refused a segment (code %1)").arg(code),
            PackResult::Cause::DamagedPackage);
    }
    QByteArray lastIv = iv;
    if (lastPieceStart > 0 && from.seek(lastPieceStart - block))
        lastIv = from.read(block);
    const QByteArray piece = from.seek(lastPieceStart) ? from.read(kPiece) : QByteArray();
    QByteArray result;
    // The last piece's progress report must not take the bar back.
    stage(posisi, 0);
    code = mode->siapkan(kunci, &lastIv);
    if (code == CipherStatus::Success)
        code = mode->akhirBuka(piece, &result);
    if (code != CipherStatus::Success) {
        emit addLog(QStringLiteral("bukaFile - gagal akhirBuka (plain)"), QString::fromLatin1(piece.toHex()));
        emit addLog(QStringLiteral("bukaFile - gagal akhirBuka (indexPlain)"), QString::number(size));
        return PackResult::failure(DecryptFailed,
            QStringLiteral("akhirBuka refused the piece ending at byte %1 of %2").arg(size).arg(from.fileName()),
            PackResult::Cause::DamagedPackage);
    }
    if (to.write(result) != result.size() || !to.flush())
        return PackResult::fileFailure(DecryptFailed, QStringLiteral("cannot write"), to.fileName());
    return PackResult::success();
}

PackResult EnkripsiDuvez::expand(QueltoCompress& bzip, const QString& compressedPath, const QString& merged)
{
    if (threadCount() <= 1) {
        setStageFlag(&bzip.cancelled);
        const auto release = qScopeGuard([this] { setStageFlag(nullptr); });
        if (m_cancel.load())
            return PackResult::failure(QueltoCompress::Cancelled, QStringLiteral("cancelled"));
        return bzip.decompress(compressedPath, merged);
    }
    QFile in(compressedPath);
    QFile out(merged);
    if (!in.open(QIODevice::ReadOnly))
        return PackResult::readFailure(BZ_IO_ERROR, QStringLiteral("cannot read"), compressedPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return PackResult::fileFailure(BZ_IO_ERROR, QStringLiteral("cannot write"), merged);
    int writeErrno = 0;
    // The same disk guard as the one-thread stage: a hostile package stops before the disk fills.
    ExpansionGuard guard(merged);
    PackResult held = PackResult::success();
    ParallelExpander expander(threadCount(), [&](const char* p, std::size_t n) {
        held = guard.admit(qint64(n));
        if (!held)
            return false;
        if (out.write(p, qint64(n)) == qint64(n))
            return true;
        writeErrno = errno;
        return false;
    });
    expander.progress = [this](std::int64_t done, std::int64_t total) { reportBytes(done, total); };
    int code;
    {
        setStageFlag(&expander.cancelFlag());
        const auto release = qScopeGuard([this] { setStageFlag(nullptr); });
        code = m_cancel.load() ? int(ParallelExpander::Cancelled) : expander.run(in);
    }
    if (code == ParallelExpander::Success && !out.flush()) {
        writeErrno = errno;
        code = ParallelExpander::WriteFailed;
    }
    out.close();
    if (!held) {
        out.remove();
        bzip.lastError = held.code();
        return held;
    }
    bzip.lastError = code;
    switch (code) {
    case ParallelExpander::Success:
        return PackResult::success();
    case ParallelExpander::WriteFailed:
        errno = writeErrno;
        return PackResult::fileFailure(code, QStringLiteral("cannot write"), merged);
    case ParallelExpander::Cancelled:
        out.remove();
        return PackResult::failure(code, QStringLiteral("cancelled"));
    default:
        break;
    }
    // As in the one-thread stage: data the expander refuses means the sealed file was damaged.
    const bool damaged = code != BZ_MEM_ERROR && code != BZ_IO_ERROR;
    return PackResult::failure(code, QStringLiteral("bzip2 ") + QueltoCompress::codeName(code),
        damaged ? PackResult::Cause::DamagedPackage : PackResult::Cause::Unknown);
}
