#pragma once

#include "keys/TeksKunci.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

class EnkripsiDuvez;
class PaketRHSReader;
class ProgresDuvez;

// The engine behind one request: seals categories of documents into a package addressed
// to a tender's public key (mode 0), or opens a package with the private key (mode 1).
// Each engine serves one request and works in a temporary folder of its own.
class DuvezAPI : public QObject
{
    Q_OBJECT
public:
    enum Mode { Menyandi = 0, Membuka = 1 };

    explicit DuvezAPI(int mode);
    ~DuvezAPI() override;

    int mode() const { return m_mode; }
    int lastErrorCode() const { return m_lastErrorCode; }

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

    // The metadata log is written only while a writable device is attached.
    void setLogDevice(QIODevice* device) { m_log = device; }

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
    struct Kategori
    {
        QString id;
        QString name;
        QStringList paths;
    };

    int doEncryption(const QVariantMap& ctx);
    int doDecryption();
    int sealCategories(EnkripsiDuvez& pipeline, const QByteArray& key, const QString& work, class PaketRHSWriter& writer);
    int checkPackage(const QString& package, const QByteArray& key, const QString& work);
    int verifyPackage(const QString& package, PaketRHSReader& reader, QByteArray& wrappedKey);
    // Opens every file category of a verified package into folder; false if any failed.
    bool openCategories(const QString& package, PaketRHSReader& reader, const QByteArray& key, const QString& folder,
                        int from, int to, const QString& encFolder);
    void connectPipeline(EnkripsiDuvez& pipeline);
    void report(int progress, const QString& phase);
    int fail(int code);

    int m_mode;
    int m_threads = 0;
    QString m_keyText;
    TeksKunci::Komponen m_komponen;
    QString m_source;
    QString m_outputFile;
    QString m_outputDir;
    QVector<Kategori> m_categories;
    int m_lastErrorCode = 0;
    QPointer<QIODevice> m_log;
    QVariantMap m_ctx;
    ProgresDuvez* m_progress = nullptr;
    // Where the current pipeline call maps into the whole request's progress.
    int m_stageFrom = 0;
    int m_stageTo = 0;
    bool m_stageSeals = false;
};
