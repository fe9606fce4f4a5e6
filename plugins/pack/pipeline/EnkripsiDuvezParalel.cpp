// The pipeline's stages on several threads: compression and encryption while sealing, decryption
// and expansion while opening. The package bytes are exactly those of the one-thread stages.
#include "EnkripsiDuvez.h"

#include "DekripsiParalel.h"
#include "ExpansionGuard.h"
#include "PackLogging.h"
#include "QueltoCompress.h"
#include "bzip2/DekompresorParalel.h"
#include "bzip2/KolamPekerja.h"
#include "bzip2/KompresorParalel.h"
#include "ciphers/KodeStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "ciphers/PabrikAlgoritma.h"
#include "ciphers/Padding.h"

#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <climits>

namespace {

// The bzip2 block-size setting: 9 means 900 kB blocks, the largest bzip2 allows.
constexpr int kBlokBzip2 = 9;
// The merged container is read and handed to the compressor in pieces of 1 MiB.
constexpr qint64 kBacaanGabungan = 1024 * 1024;

} // namespace

// Returns the thread count that was set, or every core when it was left at 0.
int EnkripsiDuvez::jumlahThread() const
{
    return m_jumlahThread > 0 ? m_jumlahThread : KolamPekerja::jumlahInti();
}

// Scales both values down together until the total fits an int, so the ratio shown on the bar is
// kept. For example, a total of 6,000,000,000 with 3,000,000,000 done is halved twice, giving
// 1,500,000,000 and 750,000,000, which is still 50%.
void EnkripsiDuvez::laporByte(qint64 selesai, qint64 total)
{
    while (total > INT_MAX) {
        total >>= 1;
        selesai >>= 1;
    }
    catchProgressBar(int(selesai), int(total));
}

// The merged container goes through the parallel compressor; the joined stream is encrypted as
// it forms, whole cipher blocks at a time, and the remainder with the padding at the end, so no
// compressed file is written in between.
PackResult EnkripsiDuvez::kompresDanSandikanParalel(
    ModeAlgoritmaBC* mode, const QString& gabungan, const QString& keluaran)
{
    // Each open failure is coded by the stage that needs the file: reading the container belongs
    // to compression, writing the output belongs to encryption.
    QFile masuk(gabungan);
    QFile keluar(keluaran);
    if (!masuk.open(QIODevice::ReadOnly))
        return PackResult::readFailure(GagalKompres, QStringLiteral("cannot read"), gabungan);
    if (!keluar.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return PackResult::fileFailure(GagalSandi, QStringLiteral("cannot write"), keluaran);
    const int blok = mode->blokByte();
    QByteArray tertahan;
    PackResult gagalSandi;
    // Called by the compressor with the joined stream in order. Only whole cipher blocks pass to
    // tambahTutup and the rest waits in tertahan. For example, with 16-byte blocks, 5 held bytes
    // plus 40 new ones give 32 to encrypt and leave 13 held.
    auto sandikan = [&](const char* data, std::size_t n) {
        tertahan.append(data, int(n));
        const int utuh = tertahan.size() / blok * blok;
        if (utuh == 0)
            return true;
        QByteArray hasil;
        const int kode = mode->tambahTutup(tertahan.left(utuh), &hasil);
        if (kode != KodeStatus::Sukses) {
            gagalSandi = PackResult::failure(GagalSandi, QStringLiteral("tambahTutup refused (code %1)").arg(kode));
            return false;
        }
        tertahan.remove(0, utuh);
        if (keluar.write(hasil) != hasil.size()) {
            gagalSandi = PackResult::fileFailure(GagalSandi, QStringLiteral("cannot write"), keluaran);
            return false;
        }
        return true;
    };
    // The compressor hands its output to sandikan. A false return from sandikan stops the
    // compressor with a non-success code.
    KompresorParalel kompresor(jumlahThread(), sandikan, kBlokBzip2);
    const qint64 total = masuk.size();
    // Compression and encryption fill the bar from 5 to 50.
    tahap(5, 45);
    kompresor.kemajuan = [&](std::uint64_t selesai) { laporByte(qint64(selesai), total); };
    int kode = KompresorParalel::Sukses;
    {
        // The cancel flag is published so that dibatalkan reaches the compressor at once. The
        // scope guard clears it on every way out, including the early return inside the loop.
        pasangBenderaTahap(&kompresor.benderaBatal());
        const auto lepas = qScopeGuard([this] { pasangBenderaTahap(nullptr); });
        while (kode == KompresorParalel::Sukses && !masuk.atEnd()) {
            const QByteArray bacaan = masuk.read(kBacaanGabungan);
            // An empty read before atEnd is a read error, not the end of the file.
            if (bacaan.isEmpty())
                return PackResult::readFailure(GagalKompres, QStringLiteral("cannot read"), gabungan);
            kode = kompresor.tambah(bacaan.constData(), std::size_t(bacaan.size()));
        }
        // akhiri flushes the last, partly filled bzip2 block through sandikan.
        if (kode == KompresorParalel::Sukses)
            kode = kompresor.akhiri();
    }
    // A failure recorded by the callback is reported before the compressor's code, since in that
    // case the compressor's code only reflects the callback's refusal.
    if (!gagalSandi) {
        emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), gagalSandi.reason());
        return gagalSandi;
    }
    if (kode != KompresorParalel::Sukses) {
        const QString nama = m_batal.load() ? QStringLiteral("CANCELLED") : QueltoCompress::namaKode(kode);
        qCDebug(lcPack) << "ERROR PROSES KOMPRESI" << nama;
        return PackResult::failure(GagalKompres,
            kode == KompresorParalel::Dibatalkan ? QStringLiteral("cancelled") : QStringLiteral("bzip2 ") + nama);
    }
    QByteArray hasil;
    // Fewer than one block is held here. akhirTutup pads it with PKCS #7 to a whole block, so even
    // an empty remainder yields one block of padding.
    const int kodeAkhir = mode->akhirTutup(tertahan, &hasil);
    if (kodeAkhir != KodeStatus::Sukses) {
        const QString alasan = QStringLiteral("akhirTutup refused (code %1)").arg(kodeAkhir);
        emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), alasan);
        return PackResult::failure(GagalSandi, alasan);
    }
    if (keluar.write(hasil) != hasil.size() || !keluar.flush()) {
        const PackResult gagal = PackResult::fileFailure(GagalSandi, QStringLiteral("cannot write"), keluaran);
        emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), gagal.reason());
        return gagal;
    }
    keluar.close();
    // The merged container is removed only after the sealed file is complete; on every failure
    // above it stays.
    QFile::remove(gabungan);
    return PackResult::success();
}

// All but the last 1024-byte piece of the file is decrypted in parallel segments; the last piece
// goes through akhirBuka exactly as in the one-thread loop, so a file that does not end in a
// valid padding fails there with the same log lines.
PackResult EnkripsiDuvez::dekripsiParalel(QFile& dari, QFile& ke, ModeAlgoritmaBC* mode, const QByteArray& kunci)
{
    const int blok = mode->blokByte();
    const qint64 ukuran = dari.size();
    // This is the offset of the last 1024-byte piece, which may be partial. A size of 2048 gives
    // 1024 (bytes 1024 to 2047 go to akhirBuka); a size of 1024 gives 0, so the whole file is the
    // last piece.
    const qint64 awalAkhir = (ukuran - 1) / kPotongan * kPotongan;
    const QByteArray iv(blok, kByteIV);
    // Each worker gets its own fresh cipher mode from this factory.
    DekripsiParalel dekripsi(
        jumlahThread(), [] { return buatMode(IdMode::CBC, IdAlgoritma::AM4, SkemaPadding::Pkcs7); });
    tahap(0, 70);
    dekripsi.kemajuan = [&](qint64 selesai) { laporByte(selesai, ukuran); };
    int kode;
    {
        pasangBenderaTahap(&dekripsi.benderaBatal());
        const auto lepas = qScopeGuard([this] { pasangBenderaTahap(nullptr); });
        // A cancel that arrived before this point skips the run entirely.
        kode = m_batal.load() ? int(DekripsiParalel::Dibatalkan)
                              : dekripsi.jalankan(dari, awalAkhir, kunci, iv,
                                  [&ke](const QByteArray& p) { return ke.write(p) == p.size(); });
    }
    switch (kode) {
    case DekripsiParalel::Sukses:
        break;
    case DekripsiParalel::Dibatalkan:
        return PackResult::failure(GagalDekripsi, QStringLiteral("cancelled"));
    case DekripsiParalel::GagalBaca:
        return PackResult::readFailure(GagalDekripsi, QStringLiteral("cannot read"), dari.fileName());
    case DekripsiParalel::GagalTulis:
        return PackResult::fileFailure(GagalDekripsi, QStringLiteral("cannot write"), ke.fileName());
    default:
        emit addLog(QStringLiteral("bukaFile - gagal tambahBuka (plain)"), dari.fileName());
        return PackResult::failure(GagalDekripsi, QStringLiteral("tambahBuka refused a segment (code %1)").arg(kode),
            PackResult::Cause::DamagedPackage);
    }
    // In CBC the IV of the last piece is the ciphertext block just before it, bytes 1008 to 1023
    // when awalAkhir is 1024 and blocks are 16 bytes. At offset 0 it is the pipeline's IV.
    QByteArray ivAkhir = iv;
    if (awalAkhir > 0 && dari.seek(awalAkhir - blok))
        ivAkhir = dari.read(blok);
    const QByteArray potongan = dari.seek(awalAkhir) ? dari.read(kPotongan) : QByteArray();
    QByteArray hasil;
    // The last piece's progress report must not take the bar back.
    tahap(posisi, 0);
    // The mode is prepared anew with the chained IV, so akhirBuka can decrypt the piece and check
    // its padding on its own.
    kode = mode->siapkan(kunci, &ivAkhir);
    if (kode == KodeStatus::Sukses)
        kode = mode->akhirBuka(potongan, &hasil);
    if (kode != KodeStatus::Sukses) {
        emit addLog(QStringLiteral("bukaFile - gagal akhirBuka (plain)"), QString::fromLatin1(potongan.toHex()));
        emit addLog(QStringLiteral("bukaFile - gagal akhirBuka (indexPlain)"), QString::number(ukuran));
        return PackResult::failure(GagalDekripsi,
            QStringLiteral("akhirBuka refused the piece ending at byte %1 of %2").arg(ukuran).arg(dari.fileName()),
            PackResult::Cause::DamagedPackage);
    }
    if (ke.write(hasil) != hasil.size() || !ke.flush())
        return PackResult::fileFailure(GagalDekripsi, QStringLiteral("cannot write"), ke.fileName());
    return PackResult::success();
}

PackResult EnkripsiDuvez::uraikan(QueltoCompress& kompres, const QString& terkompres, const QString& gabungan)
{
    // With one thread, QueltoCompress expands file to file. Its own flag is published so a cancel
    // reaches it.
    if (jumlahThread() <= 1) {
        pasangBenderaTahap(&kompres.cancelled);
        const auto lepas = qScopeGuard([this] { pasangBenderaTahap(nullptr); });
        if (m_batal.load())
            return PackResult::failure(QueltoCompress::Dibatalkan, QStringLiteral("cancelled"));
        return kompres.decompress(terkompres, gabungan);
    }
    QFile masuk(terkompres);
    QFile keluar(gabungan);
    if (!masuk.open(QIODevice::ReadOnly))
        return PackResult::readFailure(BZ_IO_ERROR, QStringLiteral("cannot read"), terkompres);
    if (!keluar.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return PackResult::fileFailure(BZ_IO_ERROR, QStringLiteral("cannot write"), gabungan);
    int errnoTulis = 0;
    // The same disk guard as the one-thread stage: a hostile package stops before the disk fills.
    ExpansionGuard penjaga(gabungan);
    PackResult tertahan = PackResult::success();
    DekompresorParalel dekompresor(jumlahThread(), [&](const char* p, std::size_t n) {
        tertahan = penjaga.admit(qint64(n));
        if (!tertahan)
            return false;
        if (keluar.write(p, qint64(n)) == qint64(n))
            return true;
        // errno is saved at once, because later calls may overwrite it. It is put back before
        // fileFailure is built, so errno at that point is the write's own.
        errnoTulis = errno;
        return false;
    });
    dekompresor.kemajuan = [this](std::int64_t selesai, std::int64_t total) { laporByte(selesai, total); };
    int kode;
    {
        pasangBenderaTahap(&dekompresor.benderaBatal());
        const auto lepas = qScopeGuard([this] { pasangBenderaTahap(nullptr); });
        kode = m_batal.load() ? int(DekompresorParalel::Dibatalkan) : dekompresor.jalankan(masuk);
    }
    // A failed flush counts as a write failure, just as a short write does.
    if (kode == DekompresorParalel::Sukses && !keluar.flush()) {
        errnoTulis = errno;
        kode = DekompresorParalel::GagalTulis;
    }
    keluar.close();
    // A refusal by the guard is reported ahead of the expander's code, and the partial output is
    // deleted.
    if (!tertahan) {
        keluar.remove();
        // lastError mirrors the outcome in the way the one-thread decompress leaves it.
        kompres.lastError = tertahan.code();
        return tertahan;
    }
    kompres.lastError = kode;
    switch (kode) {
    case DekompresorParalel::Sukses:
        return PackResult::success();
    case DekompresorParalel::GagalTulis:
        errno = errnoTulis;
        return PackResult::fileFailure(kode, QStringLiteral("cannot write"), gabungan);
    case DekompresorParalel::Dibatalkan:
        keluar.remove();
        return PackResult::failure(kode, QStringLiteral("cancelled"));
    default:
        break;
    }
    // As in the one-thread stage: data the expander refuses means the sealed file was damaged.
    const bool rusak = kode != BZ_MEM_ERROR && kode != BZ_IO_ERROR;
    return PackResult::failure(kode, QStringLiteral("bzip2 ") + QueltoCompress::namaKode(kode),
        rusak ? PackResult::Cause::DamagedPackage : PackResult::Cause::Unknown);
}
