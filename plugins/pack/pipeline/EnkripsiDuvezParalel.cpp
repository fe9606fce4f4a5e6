// The pipeline's stages on several threads: compression and encryption while sealing, decryption
// and expansion while opening. The package bytes are exactly those of the one-thread stages.
#include "EnkripsiDuvez.h"

#include "DekripsiParalel.h"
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

#include <climits>

namespace {

constexpr int kBlokBzip2 = 9;
constexpr qint64 kBacaanGabungan = 1024 * 1024;

} // namespace

int EnkripsiDuvez::jumlahThread() const
{
    return m_jumlahThread > 0 ? m_jumlahThread : KolamPekerja::jumlahInti();
}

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
bool EnkripsiDuvez::tutupParalel(const QString& gabungan, const QString& berkasKeluaran, ModeAlgoritmaBC* mode)
{
    QFile masuk(gabungan);
    QFile keluar(berkasKeluaran);
    if (!masuk.open(QIODevice::ReadOnly) || !keluar.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), berkasKeluaran);
        return false;
    }
    const int blok = mode->blokByte();
    QByteArray tertahan;
    QString pesan;
    auto sandikan = [&](const char* data, std::size_t n) {
        tertahan.append(data, int(n));
        const int utuh = tertahan.size() / blok * blok;
        if (utuh == 0)
            return true;
        QByteArray hasil;
        const int kode = mode->tambahTutup(tertahan.left(utuh), &hasil);
        if (kode != KodeStatus::Sukses) {
            pesan = QStringLiteral("tambahTutup %1").arg(kode);
            return false;
        }
        tertahan.remove(0, utuh);
        if (keluar.write(hasil) != hasil.size()) {
            pesan = keluar.errorString();
            return false;
        }
        return true;
    };
    KompresorParalel kompresor(jumlahThread(), sandikan, kBlokBzip2);
    const qint64 total = masuk.size();
    tahap(5, 45);
    kompresor.kemajuan = [&](std::uint64_t selesai) { laporByte(qint64(selesai), total); };
    int kode = KompresorParalel::Sukses;
    {
        pasangBenderaTahap(&kompresor.benderaBatal());
        const auto lepas = qScopeGuard([this] { pasangBenderaTahap(nullptr); });
        while (kode == KompresorParalel::Sukses && !masuk.atEnd()) {
            const QByteArray bacaan = masuk.read(kBacaanGabungan);
            if (bacaan.isEmpty()) {
                kode = BZ_IO_ERROR;
                break;
            }
            kode = kompresor.tambah(bacaan.constData(), std::size_t(bacaan.size()));
        }
        if (kode == KompresorParalel::Sukses)
            kode = kompresor.akhiri();
    }
    bool ok = kode == KompresorParalel::Sukses;
    if (ok) {
        QByteArray hasil;
        const int kodeAkhir = mode->akhirTutup(tertahan, &hasil);
        ok = kodeAkhir == KodeStatus::Sukses && keluar.write(hasil) == hasil.size() && keluar.flush();
        if (!ok)
            pesan = kodeAkhir != KodeStatus::Sukses ? QStringLiteral("akhirTutup %1").arg(kodeAkhir)
                                                    : keluar.errorString();
    }
    keluar.close();
    if (!ok) {
        if (!pesan.isEmpty())
            emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), pesan);
        else
            qCDebug(lcPack) << "ERROR PROSES KOMPRESI"
                            << (m_batal.load() ? QStringLiteral("CANCELLED") : QueltoCompress::namaKode(kode));
        QFile::remove(berkasKeluaran);
        return false;
    }
    QFile::remove(gabungan);
    lompatKe(50);
    return true;
}

// All but the last 1024-byte piece of the file is decrypted in parallel segments; the last piece
// goes through akhirBuka exactly as in the one-thread loop, so a file that does not end in a
// valid padding fails there with the same log lines.
bool EnkripsiDuvez::dekripsiParalel(QFile& dari, QFile& ke, ModeAlgoritmaBC* mode, const QByteArray& kunci)
{
    const int blok = mode->blokByte();
    const qint64 ukuran = dari.size();
    const qint64 awalAkhir = (ukuran - 1) / kPotongan * kPotongan;
    const QByteArray iv(blok, kByteIV);
    DekripsiParalel dekripsi(
        jumlahThread(), [] { return buatMode(IdMode::CBC, IdAlgoritma::AM4, SkemaPadding::Pkcs7); });
    tahap(0, 70);
    dekripsi.kemajuan = [&](qint64 selesai) { laporByte(selesai, ukuran); };
    int kode;
    {
        pasangBenderaTahap(&dekripsi.benderaBatal());
        const auto lepas = qScopeGuard([this] { pasangBenderaTahap(nullptr); });
        kode = m_batal.load() ? int(DekripsiParalel::Dibatalkan)
                              : dekripsi.jalankan(dari, awalAkhir, kunci, iv,
                                  [&ke](const QByteArray& p) { return ke.write(p) == p.size(); });
    }
    if (kode != DekripsiParalel::Sukses) {
        if (kode > DekripsiParalel::Dibatalkan)
            emit addLog(QStringLiteral("bukaFile - gagal tambahBuka (plain)"), QStringLiteral("segment"));
        return false;
    }
    QByteArray ivAkhir = iv;
    if (awalAkhir > 0 && dari.seek(awalAkhir - blok))
        ivAkhir = dari.read(blok);
    const QByteArray potongan = dari.seek(awalAkhir) ? dari.read(kPotongan) : QByteArray();
    QByteArray hasil;
    // The last piece's progress report must not take the bar back.
    tahap(posisi, 0);
    kode = mode->siapkan(kunci, &ivAkhir);
    if (kode == KodeStatus::Sukses)
        kode = mode->akhirBuka(potongan, &hasil);
    if (kode != KodeStatus::Sukses) {
        emit addLog(QStringLiteral("bukaFile - gagal akhirBuka (plain)"), QString::fromLatin1(potongan.toHex()));
        emit addLog(QStringLiteral("bukaFile - gagal akhirBuka (indexPlain)"), QString::number(ukuran));
        return false;
    }
    return ke.write(hasil) == hasil.size() && ke.flush();
}

bool EnkripsiDuvez::uraikan(QueltoCompress& kompres, const QString& terkompres, const QString& gabungan)
{
    if (jumlahThread() <= 1) {
        pasangBenderaTahap(&kompres.cancelled);
        const auto lepas = qScopeGuard([this] { pasangBenderaTahap(nullptr); });
        return !m_batal.load() && kompres.decompress(terkompres, gabungan);
    }
    QFile masuk(terkompres);
    QFile keluar(gabungan);
    if (!masuk.open(QIODevice::ReadOnly) || !keluar.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        kompres.lastError = BZ_IO_ERROR;
        return false;
    }
    DekompresorParalel dekompresor(
        jumlahThread(), [&keluar](const char* p, std::size_t n) { return keluar.write(p, qint64(n)) == qint64(n); });
    dekompresor.kemajuan = [this](std::int64_t selesai, std::int64_t total) { laporByte(selesai, total); };
    int kode;
    {
        pasangBenderaTahap(&dekompresor.benderaBatal());
        const auto lepas = qScopeGuard([this] { pasangBenderaTahap(nullptr); });
        kode = m_batal.load() ? int(DekompresorParalel::Dibatalkan) : dekompresor.jalankan(masuk);
    }
    if (kode == DekompresorParalel::Sukses && !keluar.flush())
        kode = DekompresorParalel::GagalTulis;
    keluar.close();
    if (kode == DekompresorParalel::Dibatalkan)
        keluar.remove();
    kompres.lastError = kode;
    return kode == DekompresorParalel::Sukses;
}
