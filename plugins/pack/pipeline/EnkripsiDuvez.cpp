/*
 * Seals and opens files with a CBC cipher and bzip2. On one thread, tutupFile merges the inputs
 * into a container in a temporary folder, prepares the cipher, then compresses while a
 * FollowingEncipherer encrypts the compressed file. bukaFile decrypts piece by piece into a
 * compressed file, expands it and splits the container into the output folder. With more threads,
 * work goes to sealToFile or openFromPackage. Progress is mapped through the dasar/rentang stage
 * window. A cancel sets m_cancel and the flag of whichever stage ActiveStage has registered.
 */
#include "EnkripsiDuvez.h"

#include "ExpansionGuard.h"
#include "FollowingEncipherer.h"
#include "PackLogging.h"
#include "QueltoCompress.h"
#include "ciphers/CipherStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "ciphers/PabrikAlgoritma.h"
#include "ciphers/Padding.h"
#include "format/GabungFile.h"
#include "format/MergeFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>
#include <QTemporaryDir>

namespace {

constexpr int kBzip2Level = 9;

QString tempName(const QString& path)
{
    // Temporary names are the MD5 hex of the path's Latin-1 bytes: 32 characters, with no
    // separators from the path.
    return QString::fromLatin1(QCryptographicHash::hash(path.toLatin1(), QCryptographicHash::Md5).toHex());
}

// Progress steps of a cipher stage: the stage value for the k-th piece out of n.
int stageValue(int scale, qint64 k, qint64 n, qint64 size)
{
    // A file of one piece or less moves in a single step to scale. Otherwise k of n gives the
    // value: scale 70, n 4, k 2 gives 35.
    return size <= EnkripsiDuvez::kPiece || n == 0 ? scale : int(scale * k / n);
}

} // namespace

// Registers the cancel flag of a stage object for as long as the stage runs, so that a cancel
// from another thread reaches it but never an object already gone.
class ActiveStage {
public:
    ActiveStage(EnkripsiDuvez* pipeline, std::atomic<int>* flag)
        : m_pipeline(pipeline)
    {
        // The flag is registered under m_stageLock. A cancel that came before the stage began is
        // copied into it at once.
        m_pipeline->setStageFlag(flag);
    }
    // Each use declares this guard after its stage object, so the flag is unregistered before the
    // object is destroyed.
    ~ActiveStage() { m_pipeline->setStageFlag(nullptr); }
    ActiveStage(const ActiveStage&) = delete;
    ActiveStage& operator=(const ActiveStage&) = delete;

private:
    EnkripsiDuvez* m_pipeline;
};

EnkripsiDuvez::EnkripsiDuvez(QObject* parent)
    : QObject(parent)
{
    // The cancel request is handled on the thread that sends it: the stage at work runs a
    // long loop on the pipeline's thread and would never see a queued call. The pipeline's own
    // flag also keeps a cancel that arrives between two pieces.
    connect(
        this, &EnkripsiDuvez::dibatalkan, this, [this] { cancelAll(); }, Qt::DirectConnection);
}

void EnkripsiDuvez::setStageFlag(std::atomic<int>* flag)
{
    QMutexLocker lock(&m_stageLock);
    m_stageFlag = flag;
    if (flag && m_cancel.load())
        flag->store(1);
}

void EnkripsiDuvez::cancelAll()
{
    QMutexLocker lock(&m_stageLock);
    // m_cancel also stays set, so later stages and the checks between pieces see the cancel.
    m_cancel.store(1);
    if (m_stageFlag)
        m_stageFlag->store(1);
}

// Directories are walked recursively and only their files count; a path that is neither a file nor
// a directory adds nothing.
qint64 EnkripsiDuvez::inputSize(const QStringList& paths)
{
    qint64 total = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isFile())
            total += info.size();
        else if (info.isDir()) {
            QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                total += it.fileInfo().size();
            }
        }
    }
    return total;
}

QString EnkripsiDuvez::tempFolder() const
{
    return m_tempFolder.isEmpty() ? QDir::tempPath() : m_tempFolder;
}

void EnkripsiDuvez::jumpTo(int value)
{
    posisi = value;
    emit updateBar(posisi, akhir);
}

void EnkripsiDuvez::stage(int newBase, int newRange)
{
    dasar = newBase;
    rentang = newRange;
}

void EnkripsiDuvez::catchProgressBar(int posisiSekarang, int posisiAkhir)
{
    if (posisiAkhir == 0)
        return;
    // Maps a sub-task's progress into [dasar, dasar + rentang]; the multiply is done in qint64 so
    // it cannot overflow int. For example, dasar 5, rentang 10 and 300 of 600 give 10. A signal
    // goes out only when the value changes.
    const int next = int(dasar + qint64(rentang) * posisiSekarang / posisiAkhir);
    if (next != posisi) {
        posisi = next;
        emit updateBar(posisi, akhir);
    }
}

ModeAlgoritmaBC* EnkripsiDuvez::newCipherMode()
{
    // Sealing and opening both use this one choice of mode, algorithm and padding.
    return buatMode(IdMode::CBC, IdAlgoritma::AM4, SkemaPadding::Pkcs7);
}

ModeAlgoritmaBC* EnkripsiDuvez::makePipelineMode()
{
    ModeAlgoritmaBC* mode = newCipherMode();
    if (!mode)
        return nullptr;
    // Progress reports from the cipher feed the current stage window.
    connect(mode, &ModeAlgoritmaBC::progressSymCrypt, this, &EnkripsiDuvez::catchProgressBar);
    return mode;
}

PackResult EnkripsiDuvez::tutupFile(QStringList berkas, QString berkasKeluaran, QByteArray kunci)
{
    // A cancel left over from an earlier run is cleared.
    m_cancel.store(0);
    if (threadCount() > 1)
        return sealToFile(berkas, berkasKeluaran, kunci);
    QTemporaryDir temp(tempFolder() + QStringLiteral("/quelto-tutup-XXXXXX"));
    if (!temp.isValid())
        return PackResult::fileFailure(FolderFailed, QStringLiteral("cannot make a temporary folder in"), tempFolder());
    const QString merged = temp.filePath(tempName(berkasKeluaran) + QStringLiteral(".gbg"));

    GabungFile merger;
    const PackResult mergedResult = merger.mergeFile(berkas, merged, QString());
    if (!mergedResult) {
        emit addLog(QStringLiteral("tutupFile - Gagal gabung"), mergedResult.reason());
        return mergedResult.as(MergeFailed, QStringLiteral("merging the documents"));
    }
    jumpTo(5);

    // The cipher is set up first, so that a refused key costs no compression.
    QScopedPointer<ModeAlgoritmaBC> mode(newCipherMode());
    const PackResult prepared = prepareMode(mode.data(), kunci, KeyRefusedSealing);
    if (!prepared)
        return prepared;
    const PackResult encrypted = compressAndEncrypt(mode.data(), merged, berkasKeluaran);
    if (!encrypted) {
        // A partly written output is removed, so a failed seal leaves no file behind.
        QFile::remove(berkasKeluaran);
        return encrypted;
    }
    jumpTo(50);
    return PackResult::success();
}

PackResult EnkripsiDuvez::prepareMode(ModeAlgoritmaBC* mode, const QByteArray& kunci, int refusedCode)
{
    if (!mode) {
        kodeKesalahan = NoMode;
        return PackResult::failure(NoMode, QStringLiteral("the cipher mode is not available"));
    }
    // The IV is one block filled with kIvByte, so opening needs only the key to rebuild it.
    QByteArray iv(mode->blokByte(), kIvByte);
    const int code = mode->siapkan(kunci, &iv);
    if (code != CipherStatus::Success) {
        kodeKesalahan = refusedCode;
        return PackResult::failure(
            refusedCode, QStringLiteral("the cipher refused the package key (code %1)").arg(code));
    }
    return PackResult::success();
}

// Compression and encryption run side by side: the cipher follows the compressed file.
PackResult EnkripsiDuvez::compressAndEncrypt(ModeAlgoritmaBC* mode, const QString& merged, const QString& output)
{
    const QString compressedPath = merged + QStringLiteral(".bz");
    QueltoCompress bzip;
    connect(&bzip, &QueltoCompress::progressCompress, this, &EnkripsiDuvez::catchProgressBar);
    // Compression moves the bar from 5 toward 15.
    stage(5, 10);
    // The compressed file is created empty before the follower is started on it.
    QFile(compressedPath).open(QIODevice::WriteOnly);
    FollowingEncipherer encipherer(mode, compressedPath, output, m_cancel, &bzip.cancelled);
    encipherer.start();
    // This starts as a cancel result. When m_cancel is already set, compression is skipped and the
    // follower is told the writer stopped short.
    PackResult compressed = PackResult::failure(QueltoCompress::Cancelled, QStringLiteral("cancelled"));
    {
        ActiveStage active(this, &bzip.cancelled);
        if (!m_cancel.load())
            compressed = bzip.compress(merged, compressedPath, kBzip2Level);
    }
    // The follower is told whether the compressed file is whole, then awaited, before any result
    // is judged.
    encipherer.writerDone(compressed.isOk());
    const PackResult encrypted = encipherer.wait();
    if (compressed) {
        QFile::remove(merged);
        jumpTo(15);
    }
    // The follower's own reason comes first: when it failed, the compressor was only stopped.
    if (!encrypted && !encrypted.reason().isEmpty()) {
        emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), encrypted.reason());
        return encrypted.as(EncryptFailed, QStringLiteral("encrypting"));
    }
    if (!compressed) {
        qCDebug(lcPack) << "ERROR PROSES KOMPRESI"
                        << (m_cancel.load() ? QStringLiteral("CANCELLED") : QueltoCompress::codeName(bzip.lastError));
        return compressed.as(CompressFailed, QStringLiteral("compressing"));
    }
    return encrypted.as(EncryptFailed, QStringLiteral("encrypting"));
}

PackResult EnkripsiDuvez::bukaFile(QString, QString berkasMasukan, QString direktoriKeluaran, QString, QByteArray kunci)
{
    m_cancel.store(0);
    // On several threads the file is opened in place as a category of its own, with nothing
    // written in between.
    const QFileInfo sealed(berkasMasukan);
    // The whole file is treated as a category that starts at 0 and spans the file's size.
    if (threadCount() > 1)
        return openFromPackage(berkasMasukan, 0, sealed.size(),
            direktoriKeluaran + QLatin1Char('/') + sealed.completeBaseName(), kunci, true);
    QTemporaryDir temp(tempFolder() + QStringLiteral("/quelto-buka-XXXXXX"));
    if (!temp.isValid())
        return PackResult::fileFailure(FolderFailed, QStringLiteral("cannot make a temporary folder in"), tempFolder());
    const QString compressedPath = temp.filePath(tempName(berkasMasukan) + QStringLiteral(".bz"));
    const PackResult decrypted = decrypt(berkasMasukan, compressedPath, kunci);
    if (!decrypted)
        return decrypted;
    jumpTo(70);

    // For "abc.bz", completeBaseName gives "abc", so the container becomes "abc.gbg" in the same
    // folder.
    const QString merged = temp.filePath(QFileInfo(compressedPath).completeBaseName() + QStringLiteral(".gbg"));
    QueltoCompress bzip;
    connect(&bzip, &QueltoCompress::progressCompress, this, &EnkripsiDuvez::catchProgressBar);
    stage(70, 20);
    const PackResult expanded = expand(bzip, compressedPath, merged);
    if (!expanded) {
        emit addLog(QStringLiteral("bukaFile - Gagal decompresi"),
            QFileInfo(compressedPath).fileName() + QStringLiteral(" -> ") + merged + QStringLiteral(": ")
                + expanded.reason());
        return expanded.as(ExpandFailed, QStringLiteral("expanding"));
    }
    QFile::remove(compressedPath);
    jumpTo(90);
    return split(merged, sealed.completeBaseName(), direktoriKeluaran);
}

PackResult EnkripsiDuvez::expand(QueltoCompress& bzip, const QString& compressedPath, const QString& merged)
{
    ActiveStage active(this, &bzip.cancelled);
    if (m_cancel.load())
        return PackResult::failure(QueltoCompress::Cancelled, QStringLiteral("cancelled"));
    return bzip.decompress(compressedPath, merged);
}

// The container's name decides the name of the extracted folder.
PackResult EnkripsiDuvez::split(const QString& merged, const QString& name, const QString& direktoriKeluaran)
{
    const QString target = QFileInfo(merged).absolutePath() + QLatin1Char('/') + name + QStringLiteral(".gbg");
    if (target != merged) {
        // Any file at the target is removed first, because QFile::rename does not overwrite.
        QFile::remove(target);
        if (!QFile::rename(merged, target))
            return PackResult::fileFailure(SplitFailed, QStringLiteral("cannot rename to"), target);
    }
    rentang = 10;
    emit addLog(QStringLiteral("bukaFile - input demergeFile"), target);
    emit addLog(
        QStringLiteral("bukaFile - direktori output demergeFile"), QFileInfo(direktoriKeluaran).absoluteFilePath());

    // Extracting writes the container's bytes once more, into the output folder.
    const PackResult room = ExpansionGuard::ensureRoom(direktoriKeluaran, QFileInfo(target).size());
    if (!room) {
        emit addLog(QStringLiteral("bukaFile - Gagal demergeFile"), room.reason());
        return room.as(SplitFailed, QStringLiteral("extracting"));
    }
    GabungFile merger;
    const PackResult extracted = merger.demergeFile(target, direktoriKeluaran, QString());
    if (!extracted) {
        emit addLog(QStringLiteral("bukaFile - Gagal demergeFile"), extracted.reason());
        return extracted.as(SplitFailed, QStringLiteral("extracting"));
    }
    jumpTo(100);
    return PackResult::success();
}

PackResult EnkripsiDuvez::decrypt(const QString& input, const QString& output, const QByteArray& kunci)
{
    QFile from(input);
    QFile to(output);
    if (!from.open(QIODevice::ReadOnly)) {
        emit addLog(QStringLiteral("bukaFile - Gagal membuka berkas"), input);
        return PackResult::readFailure(DecryptFailed, QStringLiteral("cannot read"), input);
    }
    if (!to.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit addLog(QStringLiteral("bukaFile - Gagal membuka berkas"), input);
        return PackResult::fileFailure(DecryptFailed, QStringLiteral("cannot write"), output);
    }
    QScopedPointer<ModeAlgoritmaBC> mode(makePipelineMode());
    const PackResult prepared = prepareMode(mode.data(), kunci, KeyRefusedOpening);
    if (!prepared)
        return prepared;
    const qint64 size = from.size();
    // The mode's own cancel flag is registered, so a cancel interrupts work inside a piece.
    ActiveStage active(this, &mode->batal);
    const qint64 n = size / kPiece;
    // With n whole pieces, each step is 70/n wide. For example, n 3 gives rentang 23: at k 2, s is
    // 46 > 23, so the bar jumps to 23 and lastStage becomes 46.
    stage(0, size > kPiece ? int(70 / n) : 70);
    int lastStage = rentang;
    qint64 bytesRead = 0;
    QByteArray result;
    for (qint64 k = 0; !from.atEnd(); ++k) {
        const int s = stageValue(70, k, n, size);
        if (s > lastStage) {
            dasar = lastStage;
            jumpTo(dasar);
            lastStage = s;
        }
        const QByteArray piece = from.read(kPiece);
        // Cancel is checked after every read, so a cancel stops before the next piece is
        // decrypted.
        if (m_cancel.load())
            return PackResult::failure(DecryptFailed, QStringLiteral("cancelled"));
        if (piece.isEmpty())
            return PackResult::readFailure(DecryptFailed, QStringLiteral("cannot read"), input);
        bytesRead += piece.size();
        // Only the piece that reaches end of file goes through akhirBuka, which handles the
        // padding; earlier pieces go through tambahBuka.
        const bool last = from.atEnd();
        const int code = last ? mode->akhirBuka(piece, &result) : mode->tambahBuka(piece, &result);
        if (code != CipherStatus::Success) {
            const QString name = last ? QStringLiteral("akhirBuka") : QStringLiteral("tambahBuka");
            // The refused cipher piece and the offset just past it go to the log.
            emit addLog(QStringLiteral("bukaFile - gagal ") + name + QStringLiteral(" (plain)"),
                QString::fromLatin1(piece.toHex()));
            emit addLog(QStringLiteral("bukaFile - gagal ") + name + QStringLiteral(" (indexPlain)"),
                QString::number(bytesRead));
            // Under the package's own key only damage makes a piece undecryptable.
            return PackResult::failure(DecryptFailed,
                QStringLiteral("%1 refused the piece ending at byte %2 of %3").arg(name).arg(bytesRead).arg(input),
                PackResult::Cause::DamagedPackage);
        }
        // A short write fails at once, so the output is never left with a silent gap.
        if (to.write(result) != result.size())
            return PackResult::fileFailure(DecryptFailed, QStringLiteral("cannot write"), output);
    }
    // Written data is flushed before success is reported, so a failed flush is reported as a write
    // failure.
    if (!to.flush())
        return PackResult::fileFailure(DecryptFailed, QStringLiteral("cannot write"), output);
    return PackResult::success();
}
