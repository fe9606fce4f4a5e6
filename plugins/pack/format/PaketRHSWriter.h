#pragma once

#include "PackResult.h"

#include <QByteArray>
#include <QObject>
#include <QScopedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QCryptographicHash;
class QFile;
class QTemporaryFile;

// Builds a sealed package: header (kind tag, wrapped key, categories, sender data), the
// data area holding every category's encrypted file, and the SHA-1 of the whole file.
class PaketRHSWriter : public QObject {
    Q_OBJECT
public:
    enum Result {
        Written = 0,
        NoWrappedKey = 2,
        NoSender = 3,
        DeleteFailed = 5,
        TargetExists = 6,
        FlushFailed = 7,
        CopyFailed = 8,
        TooLarge = 9,
    };

    // The data area is gathered in a temporary file inside workFolder (the current folder
    // when empty, the system's temporary folder when that does not exist).
    explicit PaketRHSWriter(const QString& workFolder = QString(), QObject* parent = nullptr);
    ~PaketRHSWriter() override;

    void reset();
    // Copies folder/fileName into the data area and deletes it. Fails when the data could
    // not be stored whole (unreadable source, unwritable temporary file, data area too big).
    PackResult addFileCategory(const QString& id, const QString& fileName, const QString& folder);
    // Receives a category's bytes in order; a failure says why and stops the category.
    using CategorySink = std::function<PackResult(const char* data, qint64 size)>;
    // Writes a category's bytes straight into the data area through the sink it is given,
    // with no file of its own in between. When fill or the sink fails, the data area is cut
    // back to where the category began and nothing of it is recorded; fill's failure is told.
    PackResult addStreamedCategory(
        const QString& id, const QString& fileName, const std::function<PackResult(const CategorySink&)>& fill);
    int addSymmetricKey(const QString& wrappedKey);
    // 1 when the certificate is not 512 bytes long.
    [[nodiscard]] int setSender(const QString& company, const QString& unitName, const QByteArray& certificate);
    // Failure codes are Result values.
    PackResult writePackage(const QString& path, bool overwrite);

    qint64 dataSize() const { return m_nextOffset; }
    int categoryCount() const { return static_cast<int>(m_count); }

    // The network hardware address stored in the sender data.
    static QString hardwareAddress();

signals:
    void addLog(QString judul_in, QStringList data_in);
    void addLog(QString judul_in, QString data_in);
    void addDebugInfo(QString informasi);
    void addDebugInfo(QString judul, QByteArray isi);
    void addDebugInfo(QString judul, int isi);
    // Bytes of the package written so far, of the expected total.
    void written(qint64 done, qint64 total);

private:
    QByteArray headerBytes() const;
    PackResult dataAreaOpen();
    PackResult copyIntoData(QFile& source, qint64 size, QCryptographicHash* sha1);
    PackResult writeIntoData(const char* data, qint64 size, QCryptographicHash* sha1);
    void recordCategory(
        const QString& id, const QString& fileName, qint64 size, const QByteArray& sha1, const QString& path);

    QString m_workFolder;
    QByteArray m_categories;
    QByteArray m_sender;
    QString m_wrappedKey;
    qint64 m_nextOffset = 0;
    quint32 m_count = 0;
    QScopedPointer<QTemporaryFile> m_data;
    // Why the data area file could not be made, told when the first category comes.
    QString m_dataError;
    PackResult::Cause m_dataCause = PackResult::Cause::Unknown;
};
