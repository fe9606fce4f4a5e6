#include "EnkripsiDuvez.h"

#include "format/GabungFile.h"
#include "format/GabungFileFormat.h"
#include "ciphers/KodeStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"
#include "ciphers/PabrikAlgoritma.h"
#include "PackLogging.h"
#include "ciphers/Padding.h"
#include "PenyandiPengikut.h"
#include "QueltoCompress.h"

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
class TahapAktif
{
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
    connect(this, &EnkripsiDuvez::dibatalkan, this, [this] { batalkanSemua(); }, Qt::DirectConnection);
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

bool EnkripsiDuvez::tutupFile(QStringList berkas, QString berkasKeluaran, QByteArray kunci)
{
    m_batal.store(0);
    QTemporaryDir sementara(folderSementara() + QStringLiteral("/quelto-tutup-XXXXXX"));
    if (!sementara.isValid()) {
        qCDebug(lcPack) << "EnkripsiDuvez::tutupFile() temporary folder" << sementara.errorString();
        return false;
    }
    const QString gabungan = sementara.filePath(namaSementara(berkasKeluaran) + QStringLiteral(".gbg"));
    const QString terkompres = gabungan + QStringLiteral(".bz");

    GabungFile gabung;
    const int hasilGabung = gabung.mergeFile(berkas, gabungan, QString());
    if (hasilGabung != HasilGabung::Sukses) {
        qCDebug(lcPack) << "Gabung File Kesalahan proses" << hasilGabung << gabung.pesanKesalahan();
        emit addLog(QStringLiteral("tutupFile - Gagal gabung"), gabung.pesanKesalahan());
        return false;
    }
    lompatKe(5);

    // The cipher is set up first, so that a refused key costs no compression.
    QScopedPointer<ModeAlgoritmaBC> mode(buatMode(IdMode::CBC, IdAlgoritma::AM4, SkemaPadding::Pkcs7));
    if (!mode) {
        kodeKesalahan = ModeTidakTersedia;
        return false;
    }
    QByteArray iv(mode->blokByte(), kByteIV);
    if (mode->siapkan(kunci, &iv) != KodeStatus::Sukses) {
        kodeKesalahan = KunciDitolakTutup;
        return false;
    }

    if (jumlahThread() > 1)
        return tutupParalel(gabungan, berkasKeluaran, mode.data());

    // Compression and encryption run side by side: the cipher follows the compressed file.
    QueltoCompress kompres;
    connect(&kompres, &QueltoCompress::progressCompress, this, &EnkripsiDuvez::catchProgressBar);
    tahap(5, 10);
    QFile(terkompres).open(QIODevice::WriteOnly);
    PenyandiPengikut penyandi(mode.data(), terkompres, berkasKeluaran, m_batal, &kompres.cancelled);
    penyandi.mulai();
    bool terkompresOk;
    {
        TahapAktif aktif(this, &kompres.cancelled);
        terkompresOk = !m_batal.load() && kompres.compress(gabungan, terkompres, kBlokBzip2);
    }
    penyandi.penulisSelesai(terkompresOk);
    const bool tersandi = penyandi.tunggu();
    if (terkompresOk) {
        QFile::remove(gabungan);
        lompatKe(15);
    }
    if (!tersandi || !terkompresOk) {
        if (!penyandi.pesanKesalahan().isEmpty())
            emit addLog(QStringLiteral("tutupFile - Gagal menyandi"), penyandi.pesanKesalahan());
        else
            qCDebug(lcPack) << "ERROR PROSES KOMPRESI" << (m_batal.load() ? QStringLiteral("CANCELLED") : QueltoCompress::namaKode(kompres.lastError));
        QFile::remove(berkasKeluaran);
        return false;
    }
    lompatKe(50);
    return true;
}

bool EnkripsiDuvez::bukaFile(QString, QString berkasMasukan, QString direktoriKeluaran, QString, QByteArray kunci)
{
    m_batal.store(0);
    QTemporaryDir sementara(folderSementara() + QStringLiteral("/quelto-buka-XXXXXX"));
    if (!sementara.isValid()) {
        qCDebug(lcPack) << "EnkripsiDuvez::bukaFile() temporary folder" << sementara.errorString();
        return false;
    }
    const QString terkompres = sementara.filePath(namaSementara(berkasMasukan) + QStringLiteral(".bz"));
    if (!dekripsi(berkasMasukan, terkompres, kunci))
        return false;
    lompatKe(70);

    const QString gabungan = sementara.filePath(QFileInfo(terkompres).completeBaseName() + QStringLiteral(".gbg"));
    QueltoCompress kompres;
    connect(&kompres, &QueltoCompress::progressCompress, this, &EnkripsiDuvez::catchProgressBar);
    tahap(70, 20);
    if (!uraikan(kompres, terkompres, gabungan)) {
        emit addLog(QStringLiteral("bukaFile - Gagal decompresi"),
                    QFileInfo(terkompres).fileName() + QStringLiteral(" -> ") + gabungan);
        return false;
    }
    QFile::remove(terkompres);
    lompatKe(90);

    // The container's name decides the name of the extracted folder.
    const QString target = sementara.filePath(QFileInfo(berkasMasukan).completeBaseName() + QStringLiteral(".gbg"));
    if (target != gabungan) {
        QFile::remove(target);
        if (!QFile::rename(gabungan, target))
            return false;
    }
    rentang = 10;
    emit addLog(QStringLiteral("bukaFile - input demergeFile"), target);
    emit addLog(QStringLiteral("bukaFile - direktori output demergeFile"), QFileInfo(direktoriKeluaran).absoluteFilePath());

    GabungFile gabung;
    const int hasilPisah = gabung.demergeFile(target, direktoriKeluaran, QString());
    if (hasilPisah != HasilGabung::Sukses) {
        emit addLog(QStringLiteral("bukaFile - Gagal demergeFile"), gabung.pesanKesalahan());
        return false;
    }
    lompatKe(100);
    return true;
}

bool EnkripsiDuvez::dekripsi(const QString& masukan, const QString& keluaran, const QByteArray& kunci)
{
    QFile dari(masukan);
    QFile ke(keluaran);
    if (!dari.open(QIODevice::ReadOnly) || !ke.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit addLog(QStringLiteral("bukaFile - Gagal membuka berkas"), masukan);
        return false;
    }
    QScopedPointer<ModeAlgoritmaBC> mode(buatModePipeline());
    if (!mode) {
        kodeKesalahan = ModeTidakTersedia;
        return false;
    }
    QByteArray iv(mode->blokByte(), kByteIV);
    if (mode->siapkan(kunci, &iv) != KodeStatus::Sukses) {
        kodeKesalahan = KunciDitolakBuka;
        return false;
    }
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
        if (potongan.isEmpty() || m_batal.load())
            return false;
        dibaca += potongan.size();
        const bool terakhir = dari.atEnd();
        const int kode = terakhir ? mode->akhirBuka(potongan, &hasil) : mode->tambahBuka(potongan, &hasil);
        if (kode != KodeStatus::Sukses) {
            const QString nama = terakhir ? QStringLiteral("akhirBuka") : QStringLiteral("tambahBuka");
            emit addLog(QStringLiteral("bukaFile - gagal ") + nama + QStringLiteral(" (plain)"), QString::fromLatin1(potongan.toHex()));
            emit addLog(QStringLiteral("bukaFile - gagal ") + nama + QStringLiteral(" (indexPlain)"), QString::number(dibaca));
            return false;
        }
        if (ke.write(hasil) != hasil.size())
            return false;
    }
    if (!ke.flush())
        return false;
    return true;
}
