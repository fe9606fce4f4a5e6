#pragma once

#include "PackResult.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QMutex>

#include <atomic>

class ModeAlgoritmaBC;
class QFile;

// The file pipeline of a package category. Sealing merges the documents into one container,
// compresses it with bzip2 and encrypts the result with AlgoritmaAM4 in CBC mode with PKCS #7
// padding; opening runs the stages backwards.
//
// Every call works in a private temporary folder of its own (unique per call), so two
// pipelines running at once never share a file; the folder and everything in it is removed
// when the call returns, whatever the outcome.
class EnkripsiDuvez : public QObject {
    Q_OBJECT
public:
    // kodeKesalahan values (the first four) and the failure codes of tutupFile and bukaFile.
    // Only a refused key or a missing mode sets kodeKesalahan; every failure is told through
    // addLog and the returned reason.
    enum : int {
        Sukses = 0,
        ModeTidakTersedia = 1,
        KunciDitolakBuka = 2,
        KunciDitolakTutup = 3,
        GagalFolder = 4,
        GagalGabung = 5,
        GagalKompres = 6,
        GagalSandi = 7,
        GagalDekripsi = 8,
        GagalUrai = 9,
        GagalPisah = 10,
    };

    // Every byte of the pipeline's IV block has this value. It is part of the sealed format.
    static constexpr char kByteIV = 0x5A;
    // Files pass through the cipher in pieces of this size (a multiple of the 16-byte block).
    static constexpr int kPotongan = 1024;

    explicit EnkripsiDuvez(QObject* parent = nullptr);

    // Seals the files (absolute paths; folders with everything below them) into berkasKeluaran
    // under the 16-byte package key.
    PackResult tutupFile(QStringList berkas, QString berkasKeluaran, QByteArray kunci);
    // Opens a file made by tutupFile into direktoriKeluaran/<base name of berkasMasukan>.
    // The first and fourth arguments are not used.
    PackResult bukaFile(QString, QString berkasMasukan, QString direktoriKeluaran, QString, QByteArray kunci);

    // Where the per-call temporary folders are made; the system's temporary folder when empty.
    void setFolderSementara(const QString& folder) { m_folderSementara = folder; }
    QString folderSementara() const;

    // Threads for compressing, decrypting and expanding: 0 (the default) uses every core of the
    // machine, 1 the one-thread stages. The package bytes are the same whatever the count.
    void setJumlahThread(int jumlah) { m_jumlahThread = jumlah < 0 ? 0 : jumlah; }
    int jumlahThread() const;

    int posisi = 0;
    int akhir = 100;
    int dasar = 0;
    int rentang = 0;
    int kodeKesalahan = Sukses;

signals:
    void updateBar(int posisi_in, int akhir_in);
    // Cancel request; forwarded at once to the stage at work, and checked between pieces.
    void dibatalkan();
    void addLog(QString judul_in, QStringList data_in);
    void addLog(QString judul_in, QString data_in);
    void addDebugInfo(QString informasi);
    void addDebugInfo(QString judul, QByteArray isi);
    void addDebugInfo(QString judul, int isi);

private slots:
    void catchProgressBar(int posisiSekarang, int posisiAkhir);

private:
    PackResult siapkanMode(ModeAlgoritmaBC* mode, const QByteArray& kunci, int kodeDitolak);
    PackResult kompresDanSandikan(ModeAlgoritmaBC* mode, const QString& gabungan, const QString& keluaran);
    PackResult dekripsi(const QString& masukan, const QString& keluaran, const QByteArray& kunci);
    PackResult kompresDanSandikanParalel(ModeAlgoritmaBC* mode, const QString& gabungan, const QString& keluaran);
    PackResult dekripsiParalel(QFile& dari, QFile& ke, ModeAlgoritmaBC* mode, const QByteArray& kunci);
    PackResult uraikan(class QueltoCompress& kompres, const QString& terkompres, const QString& gabungan);
    void laporByte(qint64 selesai, qint64 total);
    PackResult pisahkan(const QString& gabungan, const QString& nama, const QString& direktoriKeluaran);
    ModeAlgoritmaBC* buatModePipeline();
    void lompatKe(int nilai);
    void tahap(int dasarBaru, int rentangBaru);
    // The cancel flag of the stage at work (mode or compressor), or null between stages.
    void pasangBenderaTahap(std::atomic<int>* bendera);
    void batalkanSemua();
    friend class TahapAktif;

    QString m_folderSementara;
    int m_jumlahThread = 0;
    std::atomic<int> m_batal { 0 };
    QMutex m_kunciTahap;
    std::atomic<int>* m_benderaTahap = nullptr;
};
