#include "QueltoCompress.h"

#include <QFile>
#include <QVector>

#include <bzlib.h>

#include <cerrno>
#include <climits>

namespace {

constexpr int kVerbositas = 0;
constexpr int kWorkFactor = 30;

} // namespace

QueltoCompress::QueltoCompress(QObject* parent)
    : QObject(parent)
{
}

QString QueltoCompress::namaKode(int kode)
{
    static const char* const nama[] = { "OK", "SEQUENCE_ERROR", "PARAM_ERROR", "MEM_ERROR", "DATA_ERROR",
        "DATA_ERROR_MAGIC", "IO_ERROR", "UNEXPECTED_EOF", "OUTBUFF_FULL", "CONFIG_ERROR" };
    if (kode <= 0 && kode >= -9)
        return QString::fromLatin1(nama[-kode]);
    if (kode == Dibatalkan)
        return QStringLiteral("CANCELLED");
    if (kode == GagalTulis)
        return QStringLiteral("WRITE_ERROR");
    return QString::number(kode);
}

void QueltoCompress::batalkan()
{
    cancelled.store(1);
}

void QueltoCompress::laporkan(qint64 selesai, qint64 total)
{
    while (total > INT_MAX) {
        total >>= 1;
        selesai >>= 1;
    }
    emit progressCompress(int(selesai), int(total));
}

bool QueltoCompress::tulisSemua(QFile& keluaran, const char* data, qint64 n)
{
    if (n == 0 || keluaran.write(data, n) == n)
        return true;
    m_errnoTulis = errno;
    return false;
}

// Closes the output; a cancelled run also deletes it. The close itself is checked: data the
// system could not store must not count as written.
PackResult QueltoCompress::selesai(int kode, QFile& keluaran, bool mengurai)
{
    if (kode == Sukses && !keluaran.flush()) {
        m_errnoTulis = errno;
        kode = GagalTulis;
    }
    keluaran.close();
    if (kode == Dibatalkan)
        keluaran.remove();
    lastError = kode;
    switch (kode) {
    case Sukses:
        return PackResult::success();
    case GagalTulis:
        errno = m_errnoTulis;
        return PackResult::fileFailure(kode, QStringLiteral("cannot write"), keluaran.fileName());
    case Dibatalkan:
        return PackResult::failure(kode, QStringLiteral("cancelled"));
    default:
        break;
    }
    // Data the expander refuses means the sealed file was damaged on the way.
    const bool rusak = mengurai && kode != BZ_MEM_ERROR && kode != BZ_IO_ERROR;
    return PackResult::failure(kode, QStringLiteral("bzip2 ") + namaKode(kode),
        rusak ? PackResult::Cause::DamagedPackage : PackResult::Cause::Unknown);
}

PackResult QueltoCompress::buka(QFile& masukan, QFile& keluaran)
{
    if (!masukan.open(QIODevice::ReadOnly))
        return PackResult::readFailure(BZ_IO_ERROR, QStringLiteral("cannot read"), masukan.fileName());
    if (!keluaran.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return PackResult::fileFailure(BZ_IO_ERROR, QStringLiteral("cannot write"), keluaran.fileName());
    return PackResult::success();
}

PackResult QueltoCompress::compress(const QString& inputPath, const QString& outputPath, int blockSize)
{
    cancelled.store(0);
    bz_stream aliran {};
    const int awal = BZ2_bzCompressInit(&aliran, blockSize, kVerbositas, kWorkFactor);
    if (awal != BZ_OK) {
        lastError = awal;
        return PackResult::failure(awal, QStringLiteral("bzip2 ") + namaKode(awal));
    }
    QFile masukan(inputPath);
    QFile keluaran(outputPath);
    const PackResult terbuka = buka(masukan, keluaran);
    if (!terbuka) {
        BZ2_bzCompressEnd(&aliran);
        lastError = BZ_IO_ERROR;
        return terbuka;
    }
    const int kode = jalankanKompresi(aliran, masukan, keluaran);
    BZ2_bzCompressEnd(&aliran);
    masukan.close();
    return selesai(kode, keluaran, false);
}

int QueltoCompress::jalankanKompresi(bz_stream& aliran, QFile& masukan, QFile& keluaran)
{
    QVector<char> bacaan(bufferSize);
    QVector<char> hasil(kBufferTerkompres);
    const qint64 total = masukan.size();
    qint64 dibaca = 0;
    while (!masukan.atEnd()) {
        const qint64 n = masukan.read(bacaan.data(), bacaan.size());
        if (n < 0)
            return BZ_IO_ERROR;
        if (n == 0)
            break;
        dibaca += n;
        aliran.next_in = bacaan.data();
        aliran.avail_in = static_cast<unsigned>(n);
        while (aliran.avail_in > 0) {
            aliran.next_out = hasil.data();
            aliran.avail_out = kBufferTerkompres;
            const int kode = BZ2_bzCompress(&aliran, BZ_RUN);
            if (kode != BZ_RUN_OK)
                return kode;
            if (!tulisSemua(keluaran, hasil.data(), kBufferTerkompres - aliran.avail_out))
                return GagalTulis;
            if (aliran.avail_in > 0 && cancelled.load())
                return Dibatalkan;
        }
        laporkan(dibaca, total);
    }
    for (;;) {
        aliran.next_out = hasil.data();
        aliran.avail_out = kBufferTerkompres;
        const int kode = BZ2_bzCompress(&aliran, BZ_FINISH);
        if (kode != BZ_FINISH_OK && kode != BZ_STREAM_END)
            return kode;
        if (!tulisSemua(keluaran, hasil.data(), kBufferTerkompres - aliran.avail_out))
            return GagalTulis;
        if (kode == BZ_STREAM_END)
            return Sukses;
        if (cancelled.load())
            return Dibatalkan;
    }
}

PackResult QueltoCompress::decompress(const QString& inputPath, const QString& outputPath)
{
    cancelled.store(0);
    bz_stream aliran {};
    const int awal = BZ2_bzDecompressInit(&aliran, kVerbositas, 0);
    if (awal != BZ_OK) {
        lastError = awal;
        return PackResult::failure(awal, QStringLiteral("bzip2 ") + namaKode(awal));
    }
    QFile masukan(inputPath);
    QFile keluaran(outputPath);
    const PackResult terbuka = buka(masukan, keluaran);
    if (!terbuka) {
        BZ2_bzDecompressEnd(&aliran);
        lastError = BZ_IO_ERROR;
        return terbuka;
    }
    const int kode = jalankanDekompresi(aliran, masukan, keluaran);
    BZ2_bzDecompressEnd(&aliran);
    masukan.close();
    return selesai(kode, keluaran, true);
}

int QueltoCompress::jalankanDekompresi(bz_stream& aliran, QFile& masukan, QFile& keluaran)
{
    QVector<char> bacaan(kBufferTerkompres);
    QVector<char> hasil(bufferSize);
    const auto ukuranHasil = static_cast<unsigned>(hasil.size());
    const qint64 total = masukan.size();
    qint64 dibaca = 0;
    bool habis = masukan.atEnd();
    aliran.next_out = hasil.data();
    aliran.avail_out = ukuranHasil;
    for (;;) {
        if (aliran.avail_in == 0 && !habis) {
            const qint64 n = masukan.read(bacaan.data(), bacaan.size());
            if (n < 0)
                return BZ_IO_ERROR;
            habis = n == 0 || masukan.atEnd();
            dibaca += n;
            aliran.next_in = bacaan.data();
            aliran.avail_in = static_cast<unsigned>(n);
            laporkan(dibaca, total);
        }
        const int kode = BZ2_bzDecompress(&aliran);
        const qint64 terisi = ukuranHasil - aliran.avail_out;
        if (kode == BZ_STREAM_END)
            return tulisSemua(keluaran, hasil.data(), terisi) ? Sukses : GagalTulis;
        if (kode != BZ_OK)
            return kode;
        if (aliran.avail_out == 0) {
            if (!tulisSemua(keluaran, hasil.data(), terisi))
                return GagalTulis;
            aliran.next_out = hasil.data();
            aliran.avail_out = ukuranHasil;
        } else if (habis && aliran.avail_in == 0) {
            // Keep what was expanded so far, then report the cut.
            return tulisSemua(keluaran, hasil.data(), terisi) ? BZ_UNEXPECTED_EOF : GagalTulis;
        }
        if (cancelled.load())
            return Dibatalkan;
    }
}
