#pragma once

#include "PackResult.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QMutex>

#include <atomic>
#include <functional>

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
        Success = 0,
        NoMode = 1,
        KeyRefusedOpening = 2,
        KeyRefusedSealing = 3,
        FolderFailed = 4,
        MergeFailed = 5,
        CompressFailed = 6,
        EncryptFailed = 7,
        DecryptFailed = 8,
        ExpandFailed = 9,
        SplitFailed = 10,
    };

    // Every byte of the pipeline's IV block has this value. It is part of the sealed format.
    static constexpr char kIvByte = 0x5A;
    // Files pass through the cipher in pieces of this size (a multiple of the 16-byte block).
    static constexpr int kPiece = 1024;

    // Takes sealed bytes in order; a failure says why and stops the sealing.
    using ByteSink = std::function<PackResult(const char* data, qint64 size)>;

    explicit EnkripsiDuvez(QObject* parent = nullptr);

    // Seals the files (absolute paths; folders with everything below them) into berkasKeluaran
    // under the 16-byte package key. On several threads this is sealInto with the file as sink.
    PackResult tutupFile(QStringList berkas, QString berkasKeluaran, QByteArray kunci);
    // Seals the files as tutupFile does but hands the sealed bytes to sink as they form, with no
    // file of its own (`name` stands for them in messages). For more than one thread; tutupFile
    // is the one-thread path. A failure may leave part of the bytes handed over.
    PackResult sealInto(const QStringList& berkas, const ByteSink& sink, const QString& name, const QByteArray& kunci);
    // Opens a file made by tutupFile into direktoriKeluaran/<base name of berkasMasukan>.
    // The first and fourth arguments are not used. On several threads this is openFromPackage
    // with the whole file as the category.
    PackResult bukaFile(QString, QString berkasMasukan, QString direktoriKeluaran, QString, QByteArray kunci);

    // Opens the category at [start, start + size) of the package into folder without any
    // intermediate file (decrypting in place, expanding and splitting as a stream); with
    // writeFiles false every document is checked against its digest and nothing is written.
    // For more than one thread; bukaFile's one-thread stages go through files.
    PackResult openFromPackage(const QString& package, qint64 start, qint64 size, const QString& folder,
        const QByteArray& kunci, bool writeFiles);

    // Where the per-call temporary folders are made; the system's temporary folder when empty.
    void setTempFolder(const QString& folder) { m_tempFolder = folder; }
    QString tempFolder() const;

    // Bytes of the documents below these paths (files, and folders with everything in them).
    static qint64 inputSize(const QStringList& paths);

    // Threads for compressing, decrypting and expanding: 0 (the default) uses every core of the
    // machine, 1 the one-thread stages. The package bytes are the same whatever the count.
    void setThreadCount(int count) { m_threads = count < 0 ? 0 : count; }
    int threadCount() const;

    int posisi = 0;
    int akhir = 100;
    int dasar = 0;
    int rentang = 0;
    int kodeKesalahan = Success;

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
    PackResult prepareMode(ModeAlgoritmaBC* mode, const QByteArray& kunci, int refusedCode);
    PackResult compressAndEncrypt(ModeAlgoritmaBC* mode, const QString& merged, const QString& output);
    PackResult decrypt(const QString& input, const QString& output, const QByteArray& kunci);
    PackResult sealToFile(const QStringList& berkas, const QString& output, const QByteArray& kunci);
    PackResult compressAndEncryptParallel(
        ModeAlgoritmaBC* mode, const QStringList& berkas, const ByteSink& sink, const QString& name);
    PackResult openView(class CbcReadView& view, const QString& package);
    PackResult streamResult(
        int code, const PackResult& held, const PackResult& split, const CbcReadView& view, const QString& package);
    PackResult expand(class QueltoCompress& bzip, const QString& compressedPath, const QString& merged);
    void reportBytes(qint64 done, qint64 total);
    PackResult split(const QString& merged, const QString& name, const QString& direktoriKeluaran);
    ModeAlgoritmaBC* makePipelineMode();
    // The package cipher: AM4 in CBC mode with PKCS #7 padding, not yet prepared.
    static ModeAlgoritmaBC* newCipherMode();
    void jumpTo(int value);
    void stage(int newBase, int newRange);
    // The cancel flag of the stage at work (mode or compressor), or null between stages.
    void setStageFlag(std::atomic<int>* flag);
    void cancelAll();
    friend class ActiveStage;

    QString m_tempFolder;
    int m_threads = 0;
    std::atomic<int> m_cancel { 0 };
    QMutex m_stageLock;
    std::atomic<int>* m_stageFlag = nullptr;
};
