#pragma once

#include "PackResult.h"

#include <QObject>
#include <QString>

#include <atomic>

#include <bzlib.h>

class ExpansionGuard;
class QFile;

// Compresses one file into another as a single standard bzip2 stream and expands it back,
// streaming with small fixed buffers. Failure codes are the bzip2 library's own (negative),
// 2 when cancelled, 1 when the output could not be written, 3 when an expansion was stopped
// before it filled the disk (its output is removed).
class QueltoCompress : public QObject {
    Q_OBJECT
public:
    enum : int { Success = 0, WriteFailed = 1, Cancelled = 2 };

    explicit QueltoCompress(QObject* parent = nullptr);

    // blockSize: bzip2 block size in units of 100 000 bytes (1..9).
    PackResult compress(const QString& inputPath, const QString& outputPath, int blockSize);
    PackResult decompress(const QString& inputPath, const QString& outputPath);

    // The name of a result code ("OK", "DATA_ERROR_MAGIC", ...), for log lines.
    static QString codeName(int code);

    // Size of the uncompressed-side buffer; the compressed side always uses kCompressedBuffer.
    int bufferSize = 2048;
    static constexpr int kCompressedBuffer = 5000;
    int lastError = 0;
    std::atomic<int> cancelled { 0 };

public slots:
    void batalkan();

signals:
    // Bytes of the input consumed so far and the input's size (scaled down together when the
    // input is larger than an int can count).
    void progressCompress(int posisiSekarang, int posisiAkhir);

private:
    int runCompression(bz_stream& stream, QFile& input, QFile& output);
    int runExpansion(bz_stream& stream, QFile& input, QFile& output);
    void report(qint64 done, qint64 total);
    PackResult openFiles(QFile& input, QFile& output);
    bool writeAll(QFile& output, const char* data, qint64 n);
    PackResult finish(int code, QFile& output, bool expanding);

    int m_writeErrno = 0;
    // Watches what an expansion writes; set only while decompress runs.
    ExpansionGuard* m_guard = nullptr;
    PackResult m_held;
};
