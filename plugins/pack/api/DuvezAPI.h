#pragma once

#include "PackResult.h"
#include "keys/KeyText.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

class EnkripsiDuvez;
class PaketRHSData;
class PaketRHSReader;
class PaketRHSWriter;
class DuvezProgress;
class QFile;

// The engine behind one request: seals categories of documents into a package addressed
// to a tender's public key (mode 0), or opens a package with the private key (mode 1).
// Each engine serves one request and works in a temporary folder of its own; the request's
// metadata log is written there, and an opened package leaves a copy of it in the output
// folder as "metaDataTersandi.vqzlog".
class DuvezAPI : public QObject {
    Q_OBJECT
public:
    enum Mode { Sealing = 0, Opening = 1 };

    explicit DuvezAPI(int mode);
    ~DuvezAPI() override;

    int mode() const { return m_mode; }
    int lastErrorCode() const { return m_lastErrorCode; }
    // Why the last request failed, for log lines; empty after success.
    QString lastErrorReason() const { return m_lastReason; }

    // Public key text when sealing, private key text when opening; 0 or 1 (not valid).
    int setKey(const QString& keyText);
    // The package to open; 11 when its name does not end in "rhs".
    int setSourceFile(const QString& path);
    // The package to write; 8 in opening mode.
    int setOutputFile(const QString& file);
    int setOutputDir(const QString& path);
    int addCategory(const QString& id, const QString& name, const QStringList& paths);

    // Runs the request: started(ctx), the work, finished(ctx + result, ok).
    void execute(const QVariantMap& ctx);

    // Threads for the pipeline's stages: 0 every core of the machine, 1 the one-thread stages.
    void setThreadCount(int count) { m_threads = count < 0 ? 0 : count; }

    // A device of the caller's for the metadata log, instead of the file in the work folder.
    void setLogDevice(QIODevice* device) { m_log = device; }
    // The file name an opened package's metadata log gets in the output folder.
    static QString metadataLogName();

signals:
    void progressUpdate(int pos, int max);
    void started(QVariantMap ctx);
    void finished(QVariantMap ctx, bool status);
    // ctx + "progress" (0..100, never going back) and "phase".
    void updated(QVariantMap ctx);

public slots:
    void addLog(QString judul_in, QStringList data_in);
    void addLog(QString judul_in, QString data_in);

private:
    struct Category {
        QString id;
        QString name;
        QStringList paths;
    };

    PackResult doEncryption(const QVariantMap& ctx);
    PackResult doDecryption();
    void logSealStart(const QVariantMap& ctx, PaketRHSWriter& writer);
    PackResult wrapNewKey(PaketRHSWriter& writer, QByteArray* key);
    PackResult sealCategories(
        EnkripsiDuvez& pipeline, const QByteArray& key, const QString& work, PaketRHSWriter& writer);
    PackResult sealCategory(EnkripsiDuvez& pipeline, const Category& k, const QString& encName, const QByteArray& key,
        const QString& work, PaketRHSWriter& writer);
    PackResult writeAndCheck(PaketRHSWriter& writer, const QByteArray& key, const QString& work);
    PackResult checkPackage(const QString& package, const QByteArray& key, const QString& work);
    PackResult verifyPackage(const QString& package, PaketRHSReader& reader, QByteArray& wrappedKey);
    PackResult unwrapKey(const QByteArray& wrapped, QByteArray* key);
    // Opens every file category of a verified package into folder; the first failure, if any.
    // Check (the fresh package after sealing): where the categories stream, every document is
    // read and checked against its digest without being written.
    enum class OpenPurpose { Restore, Check };
    PackResult openCategories(const QString& package, PaketRHSReader& reader, const QByteArray& key,
        const QString& folder, int from, int to, const QString& encFolder, OpenPurpose purpose);
    PackResult openCategory(EnkripsiDuvez& pipeline, PaketRHSData& data, PaketRHSReader& reader, int i,
        const QString& folder, const QByteArray& key, const QString& encFolder, OpenPurpose purpose);
    void connectPipeline(EnkripsiDuvez& pipeline);
    // The writer, the reader and the pipeline all tell the metadata log through addLog
    // signals of the same two shapes.
    template <typename Source> void connectLog(Source* source)
    {
        connect(source, qOverload<QString, QString>(&Source::addLog), this,
            qOverload<QString, QString>(&DuvezAPI::addLog), Qt::DirectConnection);
        connect(source, qOverload<QString, QStringList>(&Source::addLog), this,
            qOverload<QString, QStringList>(&DuvezAPI::addLog), Qt::DirectConnection);
    }
    void report(int progress, const QString& phase);
    static QString errorMessage(const PackResult& result);
    void openLog(const QString& workFolder);
    void closeLog();
    void keepLog(const QString& folder);

    int m_mode;
    int m_threads = 0;
    QString m_keyText;
    KeyText::Components m_keyComponents;
    QString m_source;
    QString m_outputFile;
    QString m_outputDir;
    QVector<Category> m_categories;
    int m_lastErrorCode = 0;
    QString m_lastReason;
    QPointer<QIODevice> m_log;
    // The metadata log in the work folder, while a request runs without a caller's device.
    QScopedPointer<QFile> m_ownLog;
    QVariantMap m_ctx;
    DuvezProgress* m_progress = nullptr;
    // Where the current pipeline call maps into the whole request's progress.
    int m_stageFrom = 0;
    int m_stageTo = 0;
    bool m_stageSeals = false;
};
