#include "EnkripsiDuvez.h"

#include "ExpansionGuard.h"
#include "PackLogging.h"
#include "PenyandiPengikut.h"
#include "QueltoCompress.h"
#include "ciphers/KodeStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "ciphers/PabrikAlgoritma.h"
#include "ciphers/Padding.h"
#include "format/GabungFile.h"
#include "format/GabungFileFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>
#include <QTemporaryDir>

namespace {

constexpr int kBlokBzip2 = 9;

QString namaSementara(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(path.toLatin1(), QCryptographicHash::Md5).toHex());
}

// Progress steps of a cipher stage: the stage value for the k-th piece out of n.
int nilaiTahap(int skala, qint64 k, qint64 n, qint64 ukuran)
{
    return ukuran <= EnkripsiDuvez::kPotongan || n == 0 ? skala : int(skala * k / n);
}

} // namespace

// Registers the cancel flag of a stage object for as long as the stage runs, so that a cancel
// from another thread reaches it but never an object already gone.
class TahapAktif {
public:
    TahapAktif(EnkripsiDuvez* pipeline, std::atomic<int>* bendera)
        : m_pipeline(pipeline)
    {
        m_pipeline->pasangBenderaTahap(bendera);
    }
    ~TahapAktif() { m_pipeline->pasangBenderaTahap(nullptr); }
    TahapAktif(const TahapAktif&) = delete;
    TahapAktif& operator=(const TahapAktif&) = delete;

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
        this, &EnkripsiDuvez::dibatalkan, this, [this] { batalkanSemua(); }, Qt::DirectConnection);
}

void EnkripsiDuvez::pasangBenderaTahap(std::atomic<int>* bendera)
{
    QMutexLocker kunci(&m_kunciTahap);
    m_benderaTahap = bendera;
    if (bendera && m_batal.load())
        bendera->store(1);
}

void EnkripsiDuvez::batalkanSemua()
{
    QMutexLocker kunci(&m_kunciTahap);
    m_batal.store(1);
    if (m_benderaTahap)
        m_benderaTahap->store(1);
}

QString EnkripsiDuvez::folderSementara() const
{
    return m_folderSementara.isEmpty() ? QDir::tempPath() : m_folderSementara;
}

void EnkripsiDuvez::lompatKe(int nilai)
{
    posisi = nilai;
    emit updateBar(posisi, akhir);
}

void EnkripsiDuvez::tahap(int dasarBaru, int rentangBaru)
{
    dasar = dasarBaru;
    rentang = rentangBaru;
}

void EnkripsiDuvez::catchProgressBar(int posisiSekarang, int posisiAkhir)
{
    if (posisiAkhir == 0)
        return;
    const int baru = int(dasar + qint64(rentang) * posisiSekarang / posisiAkhir);
    if (baru != posisi) {
        posisi = baru;
        emit updateBar(posisi, akhir);
    }
}

ModeAlgoritmaBC* EnkripsiDuvez::buatModePipeline()
{
    ModeAlgoritmaBC* mode = buatMode(IdMode::CBC, IdAlgoritma::AM4, SkemaPadding::Pkcs7);
    if (!mode)
        return nullptr;
    connect(mode, &ModeAlgoritmaBC::progressSymCrypt, this, &EnkripsiDuvez::catchProgressBar);
    return mode;
}

PackResult EnkripsiDuvez::tutupFile(QStringList berkas, QString berkasKeluaran, QByteArray kunci)
{
    m_batal.store(0);
    QTemporaryDir sementara(folderSementara() + QStringLiteral("/quelto-tutup-XXXXXX"));
    if (!sementara.isValid())
        return PackResult::fileFailure(
            GagalFolder, QStringLiteral("cannot make a temporary folder in"), folderSementara());
    const QString gabungan = sementara.filePath(namaSementara(berkasKeluaran) + QStringLiteral(".gbg"));

    GabungFile gabung;
    const PackResult digabung = gabung.mergeFile(berkas, gabungan, QString());
    if (!digabung) {
        emit addLog(QStringLiteral("tutupFile - Gagal gabung"), digabung.reason());
        return digabung.as(GagalGabung, QStringLiteral("merging the documents"));
    }
    lompatKe(5);

    // The cipher is set up first, so that a refused key costs no compression.
    QScopedPointer<ModeAlgoritmaBC> mode(buatMode(IdMode::CBC, IdAlgoritma::AM4, SkemaPadding::Pkcs7));
    const PackResult siap = siapkanMode(mode.data(), kunci, KunciDitolakTutup);
    if (!siap)
        return siap;
    const PackResult tersandi = kompresDanSandikan(mode.data(), gabungan, berkasKeluaran);
    if (!tersandi) {
        QFile::remove(berkasKeluaran);
        return tersandi;
    }
    lompatKe(50);
    return PackResult::success();
}

PackResult EnkripsiDuvez::siapkanMode(ModeAlgoritmaBC* mode, const QByteArray& kunci, int kodeDitolak)
{
    if (!mode) {
        kodeKesalahan = ModeTidakTersedia;
        return PackResult::failure(ModeTidakTersedia, QStringLiteral("the cipher mode is not available"));
    }
    QByteArray iv(mode->blokByte(), kByteIV);
    const int kode = mode->siapkan(kunci, &iv);
    if (kode != KodeStatus::Sukses) {
        kodeKesalahan = kodeDitolak;
        return PackResult::failure(
            kodeDitolak, QStringLiteral("the cipher refused the package key (code %1)").arg(kode));
    }
    return PackResult::success();
}

// Compression and encryption run side by side: the cipher follows the compressed file.
PackResult EnkripsiDuvez::kompresDanSandikan(ModeAlgoritmaBC* mode, const QString& gabungan, const QString& keluaran)
{
    if (jumlahThread() > 1)
        return kompresDanSandikanParalel(mode, gabungan, keluaran);
    const QString terkompres = gabungan + QStringLiteral(".bz");
    QueltoCompress kompres;
    connect(&kompres, &QueltoCompress::progressCompress, this, &EnkripsiDuvez::catchProgressBar);
    tahap(5, 10);
    QFile(terkompres).open(QIODevice::WriteOnly);
    PenyandiPengikut penyandi(mode, terkompres, keluaran, m_batal, &kompres.cancelled);
    penyandi.mulai();
    PackResult terkompresi = PackResult::failure(QueltoCompress::Dibatalkan, QStringLiteral("cancelled"));
    {
        TahapAktif aktif(this, &kompres.cancelled);
        if (!m_batal.load())
            terkompresi = kompres.compress(gabungan, terkompres, kBlokBzip2);
    }
    penyandi.penulisSelesai(terkompresi.isOk());
    const PackResult tersandi = penyandi.tunggu();
    if (terkompresi) {
        QFile::remove(gabungan);
        lompatKe(15);
    }
    // The follower's own reason comes first: when it failed, the compressor was only stopped.
    if (!tersandi && !tersandi.reason().isEmpty()) {
        emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), tersandi.reason());
        return tersandi.as(GagalSandi, QStringLiteral("encrypting"));
    }
    if (!terkompresi) {
        qCDebug(lcPack) << "ERROR PROSES KOMPRESI"
                        << (m_batal.load() ? QStringLiteral("CANCELLED") : QueltoCompress::namaKode(kompres.lastError));
        return terkompresi.as(GagalKompres, QStringLiteral("compressing"));
    }
    return tersandi.as(GagalSandi, QStringLiteral("encrypting"));
}

PackResult EnkripsiDuvez::bukaFile(QString, QString berkasMasukan, QString direktoriKeluaran, QString, QByteArray kunci)
{
    m_batal.store(0);
    QTemporaryDir sementara(folderSementara() + QStringLiteral("/quelto-buka-XXXXXX"));
    if (!sementara.isValid())
        return PackResult::fileFailure(
            GagalFolder, QStringLiteral("cannot make a temporary folder in"), folderSementara());
    const QString terkompres = sementara.filePath(namaSementara(berkasMasukan) + QStringLiteral(".bz"));
    const PackResult terbuka = dekripsi(berkasMasukan, terkompres, kunci);
    if (!terbuka)
        return terbuka;
    lompatKe(70);

    const QString gabungan = sementara.filePath(QFileInfo(terkompres).completeBaseName() + QStringLiteral(".gbg"));
    QueltoCompress kompres;
    connect(&kompres, &QueltoCompress::progressCompress, this, &EnkripsiDuvez::catchProgressBar);
    tahap(70, 20);
    const PackResult terurai = uraikan(kompres, terkompres, gabungan);
    if (!terurai) {
        emit addLog(QStringLiteral("bukaFile - Gagal decompresi"),
            QFileInfo(terkompres).fileName() + QStringLiteral(" -> ") + gabungan + QStringLiteral(": ")
                + terurai.reason());
        return terurai.as(GagalUrai, QStringLiteral("expanding"));
    }
    QFile::remove(terkompres);
    lompatKe(90);
    return pisahkan(gabungan, QFileInfo(berkasMasukan).completeBaseName(), direktoriKeluaran);
}

// The container's name decides the name of the extracted folder.
PackResult EnkripsiDuvez::pisahkan(const QString& gabungan, const QString& nama, const QString& direktoriKeluaran)
{
    const QString target = QFileInfo(gabungan).absolutePath() + QLatin1Char('/') + nama + QStringLiteral(".gbg");
    if (target != gabungan) {
        QFile::remove(target);
        if (!QFile::rename(gabungan, target))
            return PackResult::fileFailure(GagalPisah, QStringLiteral("cannot rename to"), target);
    }
    rentang = 10;
    emit addLog(QStringLiteral("bukaFile - input demergeFile"), target);
    emit addLog(
        QStringLiteral("bukaFile - direktori output demergeFile"), QFileInfo(direktoriKeluaran).absoluteFilePath());

    // Extracting writes the container's bytes once more, into the output folder.
    const PackResult ruang = ExpansionGuard::ensureRoom(direktoriKeluaran, QFileInfo(target).size());
    if (!ruang) {
        emit addLog(QStringLiteral("bukaFile - Gagal demergeFile"), ruang.reason());
        return ruang.as(GagalPisah, QStringLiteral("extracting"));
    }
    GabungFile gabung;
    const PackResult terpisah = gabung.demergeFile(target, direktoriKeluaran, QString());
    if (!terpisah) {
        emit addLog(QStringLiteral("bukaFile - Gagal demergeFile"), terpisah.reason());
        return terpisah.as(GagalPisah, QStringLiteral("extracting"));
    }
    lompatKe(100);
    return PackResult::success();
}

PackResult EnkripsiDuvez::dekripsi(const QString& masukan, const QString& keluaran, const QByteArray& kunci)
{
    QFile dari(masukan);
    QFile ke(keluaran);
    if (!dari.open(QIODevice::ReadOnly)) {
        emit addLog(QStringLiteral("bukaFile - Gagal membuka berkas"), masukan);
        return PackResult::readFailure(GagalDekripsi, QStringLiteral("cannot read"), masukan);
    }
    if (!ke.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit addLog(QStringLiteral("bukaFile - Gagal membuka berkas"), masukan);
        return PackResult::fileFailure(GagalDekripsi, QStringLiteral("cannot write"), keluaran);
    }
    QScopedPointer<ModeAlgoritmaBC> mode(buatModePipeline());
    const PackResult siap = siapkanMode(mode.data(), kunci, KunciDitolakBuka);
    if (!siap)
        return siap;
    const qint64 ukuran = dari.size();
    if (jumlahThread() > 1 && ukuran > kPotongan && ukuran % mode->blokByte() == 0)
        return dekripsiParalel(dari, ke, mode.data(), kunci);
    TahapAktif aktif(this, &mode->batal);
    const qint64 n = ukuran / kPotongan;
    tahap(0, ukuran > kPotongan ? int(70 / n) : 70);
    int tahapTerakhir = rentang;
    qint64 dibaca = 0;
    QByteArray hasil;
    for (qint64 k = 0; !dari.atEnd(); ++k) {
        const int s = nilaiTahap(70, k, n, ukuran);
        if (s > tahapTerakhir) {
            dasar = tahapTerakhir;
            lompatKe(dasar);
            tahapTerakhir = s;
        }
        const QByteArray potongan = dari.read(kPotongan);
        if (m_batal.load())
            return PackResult::failure(GagalDekripsi, QStringLiteral("cancelled"));
        if (potongan.isEmpty())
            return PackResult::readFailure(GagalDekripsi, QStringLiteral("cannot read"), masukan);
        dibaca += potongan.size();
        const bool terakhir = dari.atEnd();
        const int kode = terakhir ? mode->akhirBuka(potongan, &hasil) : mode->tambahBuka(potongan, &hasil);
        if (kode != KodeStatus::Sukses) {
            const QString nama = terakhir ? QStringLiteral("akhirBuka") : QStringLiteral("tambahBuka");
            emit addLog(QStringLiteral("bukaFile - gagal ") + nama + QStringLiteral(" (plain)"),
                QString::fromLatin1(potongan.toHex()));
            emit addLog(
                QStringLiteral("bukaFile - gagal ") + nama + QStringLiteral(" (indexPlain)"), QString::number(dibaca));
            // Under the package's own key only damage makes a piece undecryptable.
            return PackResult::failure(GagalDekripsi,
                QStringLiteral("%1 refused the piece ending at byte %2 of %3").arg(nama).arg(dibaca).arg(masukan),
                PackResult::Cause::DamagedPackage);
        }
        if (ke.write(hasil) != hasil.size())
            return PackResult::fileFailure(GagalDekripsi, QStringLiteral("cannot write"), keluaran);
    }
    if (!ke.flush())
        return PackResult::fileFailure(GagalDekripsi, QStringLiteral("cannot write"), keluaran);
    return PackResult::success();
}
