#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class ByteReader;

namespace Odb2DataSpace {
struct DataAsVariant;
}

// Reads the header of a sealed package: kind tag, wrapped key, categories, sender data.
class PaketRHSReader : public QObject {
    Q_OBJECT
public:
    enum Result {
        Read = 0,
        NoSymmetricKey = 2,
        Missing = 8,
        BadCategoryList = 9,
        BadKindTag = 10,
        BadCount = 11,
    };

    struct FileCategory {
        QString id;
        QString fileName;
        qint64 offset = 0;
        qint64 size = 0;
        QByteArray sha1;
    };
    struct TextCategory {
        QString id;
        QString value;
    };
    struct BooleanCategory {
        QString id;
        bool value = false;
    };
    struct Sender {
        bool present = false;
        QString company;
        QString unitName;
        QString hardwareAddress;
        QByteArray certificate;
    };

    explicit PaketRHSReader(QObject* parent = nullptr);

    [[nodiscard]] int readHeader(const QString& path, QString& tag, QByteArray& wrappedKey);

    QStringList fileCategoryIds() const;
    QStringList fileCategorySizes() const;
    const QVector<FileCategory>& fileCategories() const { return m_files; }
    const QVector<TextCategory>& textCategories() const { return m_texts; }
    const QVector<BooleanCategory>& booleanCategories() const { return m_booleans; }
    // Sender data, when it follows the category list in a readable form.
    const Sender& sender() const { return m_sender; }
    // Position of the first category marker in the file, or -1 when the data area could
    // not be located; its announced size.
    qint64 dataAreaStart() const { return m_dataStart; }
    qint64 dataAreaSize() const { return m_dataSize; }
    // What went wrong in the last readHeader, naming the field.
    QString errorText() const { return m_error; }

    static QByteArray wrappedKeyOf(const QByteArray& headerBytes);

signals:
    void addLog(QString judul_in, QStringList data_in);
    void addLog(QString judul_in, QString data_in);
    void addDebugInfo(QString informasi);
    void addDebugInfo(QString judul, QByteArray isi);
    void addDebugInfo(QString judul, int isi);

private:
    int decodeHeader(const QByteArray& buffer, bool complete, bool& needMore, QString& tag, QByteArray& wrappedKey);
    int takeCategories(const Odb2DataSpace::DataAsVariant& list, quint64 count);
    void takeTrailingParts(qint64 position);
    bool takeSenderAndDataArea(ByteReader& reader, qint64 position);
    void clear();

    QString m_path;
    QVector<FileCategory> m_files;
    QVector<TextCategory> m_texts;
    QVector<BooleanCategory> m_booleans;
    Sender m_sender;
    qint64 m_dataStart = -1;
    qint64 m_dataSize = -1;
    QString m_error;
};
