/*
 * Streams a file through libbzip2 in either direction. compress and decompress each set up a
 * bz_stream, open both files and hand them to a run loop, then pass the loop's int result to
 * finish, which closes the output and turns the code into a PackResult. The loops return either
 * bzip2 codes or the class's own Success, WriteFailed and Cancelled. Every output block goes
 * through writeAll, which during decompression first asks the ExpansionGuard and keeps its verdict
 * in m_held. The cancelled flag is cleared when each run starts and polled between library calls;
 * it is atomic, so batalkan may set it while a run is in progress.
 */
#include "QueltoCompress.h"

#include "ExpansionGuard.h"

#include <QFile>
#include <QVector>

#include <bzlib.h>

#include <cerrno>
#include <climits>

namespace {

// Handed to both init calls: a verbosity of 0 keeps libbzip2 from printing anything, and
// kWorkFactor is passed to BZ2_bzCompressInit as it stands.
constexpr int kVerbosity = 0;
constexpr int kWorkFactor = 30;

} // namespace

QueltoCompress::QueltoCompress(QObject* parent)
    : QObject(parent)
{
}

// Zero and negative codes index the table by their negation, so -5 gives name[5],
// "DATA_ERROR_MAGIC". The class's own WriteFailed and Cancelled get names of their own, and any
// other value, such as 3, comes back as its number.
QString QueltoCompress::codeName(int code)
{
    static const char* const name[] = { "OK", "SEQUENCE_ERROR", "PARAM_ERROR", "MEM_ERROR", "DATA_ERROR",
        "DATA_ERROR_MAGIC", "IO_ERROR", "UNEXPECTED_EOF", "OUTBUFF_FULL", "CONFIG_ERROR" };
    if (code <= 0 && code >= -9)
        return QString::fromLatin1(name[-code]);
    if (code == Cancelled)
        return QStringLiteral("CANCELLED");
    if (code == WriteFailed)
        return QStringLiteral("WRITE_ERROR");
    return QString::number(code);
}

void QueltoCompress::batalkan()
{
    cancelled.store(1);
}

// Halves both values together until the total fits an int, so their ratio survives. A total of 5
// 000 000 000 is shifted twice, to 1 250 000 000, and done is divided by four along with it.
void QueltoCompress::report(qint64 done, qint64 total)
{
    while (total > INT_MAX) {
        total >>= 1;
        done >>= 1;
    }
    emit progressCompress(int(done), int(total));
}

// During decompression the guard sees every block before it is written. Its verdict is kept in
// m_held so that finish can tell a refused expansion from a disk error, since both make this
// return false. errno is saved at once because later calls may overwrite it.
bool QueltoCompress::writeAll(QFile& output, const char* data, qint64 n)
{
    if (m_guard) {
        m_held = m_guard->admit(n);
        if (!m_held)
            return false;
    }
    // An empty block is never passed to QFile, and a short write counts as a failure.
    if (n == 0 || output.write(data, n) == n)
        return true;
    m_writeErrno = errno;
    return false;
}

// Closes the output; a cancelled run also deletes it. The close itself is checked: data the
// system could not store must not count as written.
PackResult QueltoCompress::finish(int code, QFile& output, bool expanding)
{
    // Only a successful run is flushed. A failed flush turns it into WriteFailed, so buffered
    // bytes that never reached the disk are not reported as written.
    if (code == Success && !output.flush()) {
        m_writeErrno = errno;
        code = WriteFailed;
    }
    output.close();
    // m_held is reset before returning so the next run starts without an earlier guard verdict. A
    // refusal wins over whatever code the loop returned, because the loop itself only saw writeAll
    // fail.
    const PackResult held = m_held;
    m_held = PackResult::success();
    if (!held) {
        output.remove();
        lastError = ExpansionGuard::Held;
        return held;
    }
    if (code == Cancelled)
        output.remove();
    lastError = code;
    switch (code) {
    case Success:
        return PackResult::success();
    case WriteFailed:
        // errno is put back to the value saved when the write or flush failed, before fileFailure
        // is built.
        errno = m_writeErrno;
        return PackResult::fileFailure(code, QStringLiteral("cannot write"), output.fileName());
    case Cancelled:
        return PackResult::failure(code, QStringLiteral("cancelled"));
    default:
        break;
    }
    // Data the expander refuses means the sealed file was damaged on the way.
    const bool damaged = expanding && code != BZ_MEM_ERROR && code != BZ_IO_ERROR;
    // Any code left here is a bzip2 error. When compressing, or for memory and I/O errors, the
    // cause stays Unknown.
    return PackResult::failure(code, QStringLiteral("bzip2 ") + codeName(code),
        damaged ? PackResult::Cause::DamagedPackage : PackResult::Cause::Unknown);
}

// Failing to open the input is a read failure and failing to open the output is a write failure,
// each naming its file. The output is truncated, so an earlier file at that path is emptied once
// it opens.
PackResult QueltoCompress::openFiles(QFile& input, QFile& output)
{
    if (!input.open(QIODevice::ReadOnly))
        return PackResult::readFailure(BZ_IO_ERROR, QStringLiteral("cannot read"), input.fileName());
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return PackResult::fileFailure(BZ_IO_ERROR, QStringLiteral("cannot write"), output.fileName());
    return PackResult::success();
}

PackResult QueltoCompress::compress(const QString& inputPath, const QString& outputPath, int blockSize)
{
    // The flag is cleared first, so a cancel aimed at an earlier run does not stop this one.
    cancelled.store(0);
    bz_stream stream {};
    // The stream is initialised before any file is opened, and every return after this point calls
    // BZ2_bzCompressEnd so the library's memory is released.
    const int initCode = BZ2_bzCompressInit(&stream, blockSize, kVerbosity, kWorkFactor);
    if (initCode != BZ_OK) {
        lastError = initCode;
        return PackResult::failure(initCode, QStringLiteral("bzip2 ") + codeName(initCode));
    }
    QFile input(inputPath);
    QFile output(outputPath);
    const PackResult opened = openFiles(input, output);
    if (!opened) {
        BZ2_bzCompressEnd(&stream);
        lastError = BZ_IO_ERROR;
        return opened;
    }
    // The stream is ended and the input closed here, because finish deals only with the output.
    const int code = runCompression(stream, input, output);
    BZ2_bzCompressEnd(&stream);
    input.close();
    return finish(code, output, false);
}

// Reads the input bufferSize bytes at a time and feeds each chunk with BZ_RUN, draining output
// into a kCompressedBuffer block after every call until the chunk is consumed. Progress is
// reported once per chunk. With bufferSize 2048, a 10 000-byte file takes five chunks, the last
// holding 1 808 bytes.
int QueltoCompress::runCompression(bz_stream& stream, QFile& input, QFile& output)
{
    QVector<char> chunk(bufferSize);
    QVector<char> result(kCompressedBuffer);
    // The size is taken once at the start, and progress compares bytes read against it.
    const qint64 total = input.size();
    qint64 bytesRead = 0;
    while (!input.atEnd()) {
        const qint64 n = input.read(chunk.data(), chunk.size());
        if (n < 0)
            return BZ_IO_ERROR;
        if (n == 0)
            break;
        bytesRead += n;
        stream.next_in = chunk.data();
        stream.avail_in = static_cast<unsigned>(n);
        while (stream.avail_in > 0) {
            stream.next_out = result.data();
            stream.avail_out = kCompressedBuffer;
            const int code = BZ2_bzCompress(&stream, BZ_RUN);
            if (code != BZ_RUN_OK)
                return code;
            if (!writeAll(output, result.data(), kCompressedBuffer - stream.avail_out))
                return WriteFailed;
            if (stream.avail_in > 0 && cancelled.load())
                return Cancelled;
        }
        report(bytesRead, total);
    }
    // BZ_FINISH is repeated until the library returns BZ_STREAM_END, writing each filled block.
    // BZ_FINISH_OK means more output is still pending.
    for (;;) {
        stream.next_out = result.data();
        stream.avail_out = kCompressedBuffer;
        const int code = BZ2_bzCompress(&stream, BZ_FINISH);
        if (code != BZ_FINISH_OK && code != BZ_STREAM_END)
            return code;
        if (!writeAll(output, result.data(), kCompressedBuffer - stream.avail_out))
            return WriteFailed;
        if (code == BZ_STREAM_END)
            return Success;
        if (cancelled.load())
            return Cancelled;
    }
}

PackResult QueltoCompress::decompress(const QString& inputPath, const QString& outputPath)
{
    cancelled.store(0);
    bz_stream stream {};
    // The last argument, 0, selects the library's normal decoder rather than its small-memory one.
    const int initCode = BZ2_bzDecompressInit(&stream, kVerbosity, 0);
    if (initCode != BZ_OK) {
        lastError = initCode;
        return PackResult::failure(initCode, QStringLiteral("bzip2 ") + codeName(initCode));
    }
    QFile input(inputPath);
    QFile output(outputPath);
    const PackResult opened = openFiles(input, output);
    if (!opened) {
        BZ2_bzDecompressEnd(&stream);
        lastError = BZ_IO_ERROR;
        return opened;
    }
    // The guard lives on this stack frame. m_guard points to it only while runExpansion runs and
    // is cleared before the guard goes away.
    ExpansionGuard guard(outputPath);
    m_guard = &guard;
    const int code = runExpansion(stream, input, output);
    m_guard = nullptr;
    BZ2_bzDecompressEnd(&stream);
    input.close();
    return finish(code, output, true);
}

// Input is read kCompressedBuffer bytes at a time, and only once the previous chunk is used up.
// Output collects in a bufferSize block that is written when full, at stream end, or when the
// input runs out first. Reaching the end of the file while the library still returns BZ_OK means
// the stream was cut short.
int QueltoCompress::runExpansion(bz_stream& stream, QFile& input, QFile& output)
{
    QVector<char> chunk(kCompressedBuffer);
    QVector<char> result(bufferSize);
    const auto outputSize = static_cast<unsigned>(result.size());
    const qint64 total = input.size();
    qint64 bytesRead = 0;
    // exhausted becomes true after a read of zero bytes or when the file is at its end; after
    // that, no more reads are tried.
    bool exhausted = input.atEnd();
    stream.next_out = result.data();
    stream.avail_out = outputSize;
    for (;;) {
        if (stream.avail_in == 0 && !exhausted) {
            const qint64 n = input.read(chunk.data(), chunk.size());
            if (n < 0)
                return BZ_IO_ERROR;
            exhausted = n == 0 || input.atEnd();
            bytesRead += n;
            stream.next_in = chunk.data();
            stream.avail_in = static_cast<unsigned>(n);
            report(bytesRead, total);
        }
        const int code = BZ2_bzDecompress(&stream);
        // filled counts from the start of the output block, which is only reset after being
        // written.
        const qint64 filled = outputSize - stream.avail_out;
        // The last, possibly partial, block is written before Success is returned.
        if (code == BZ_STREAM_END)
            return writeAll(output, result.data(), filled) ? Success : WriteFailed;
        if (code != BZ_OK)
            return code;
        // A full block is written out and the buffer restarts from its beginning.
        if (stream.avail_out == 0) {
            if (!writeAll(output, result.data(), filled))
                return WriteFailed;
            stream.next_out = result.data();
            stream.avail_out = outputSize;
        } else if (exhausted && stream.avail_in == 0) {
            // Keep what was expanded so far, then report the cut.
            return writeAll(output, result.data(), filled) ? BZ_UNEXPECTED_EOF : WriteFailed;
        }
        if (cancelled.load())
            return Cancelled;
    }
}
