#pragma once

#include "PackResult.h"

#include <QObject>
#include <QString>

#include <atomic>

#include <bzlib.h>

class QFile;

// Compresses one file into another as a single standard bzip2 stream and expands it back,
// streaming with small fixed buffers. Failure codes are the bzip2 library's own (negative),
// 2 when cancelled, 1 when the output could not be written.
class QueltoCompress : public QObject {
    Q_OBJECT
public:
    enum : int { Sukses = 0, GagalTulis = 1, Dibatalkan = 2 };

    explicit QueltoCompress(QObject* parent = nullptr);

    // blockSize: bzip2 block size in units of 100 000 bytes (1..9).
    PackResult compress(const QString& inputPath, const QString& outputPath, int blockSize);
    PackResult decompress(const QString& inputPath, const QString& outputPath);

    // The name of a result code ("OK", "DATA_ERROR_MAGIC", ...), for log lines.
    static QString namaKode(int kode);

    // Size of the uncompressed-side buffer; the compressed side always uses kBufferTerkompres.
    int bufferSize = 2048;
    static constexpr int kBufferTerkompres = 5000;
    int lastError = 0;
    std::atomic<int> cancelled { 0 };

public slots:
    void batalkan();

signals:
    // Bytes of the input consumed so far and the input's size (scaled down together when the
    // input is larger than an int can count).
    void progressCompress(int posisiSekarang, int posisiAkhir);

private:
    int jalankanKompresi(bz_stream& aliran, QFile& masukan, QFile& keluaran);
    int jalankanDekompresi(bz_stream& aliran, QFile& masukan, QFile& keluaran);
    void laporkan(qint64 selesai, qint64 total);
    PackResult buka(QFile& masukan, QFile& keluaran);
    bool tulisSemua(QFile& keluaran, const char* data, qint64 n);
    PackResult selesai(int kode, QFile& keluaran, bool mengurai);

    int m_errnoTulis = 0;
};
