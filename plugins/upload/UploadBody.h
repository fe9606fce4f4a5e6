#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

// The body of one upload as Qt sends it: a short head held in memory (form fields, checksum
// and the header of the file part), the package file read from disk one unit at a time, and
// a short tail. At most one unit of the package is in memory, whatever the package's size.
//
// The device can be rewound (Qt does so when it has to send the body again on a fresh
// connection). A package that changes size or cannot be read while it is sent makes the read
// fail and `readFailed` report why; the transfer then ends with that reason.
class UploadBody : public QIODevice {
    Q_OBJECT
public:
    UploadBody(QByteArray head, const QString& filePath, QByteArray tail, qint64 unitSize, QObject* parent = nullptr);

    // Opens the package for reading; false with errorString() when it cannot be read.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

    qint64 fileSize() const { return m_fileSize; }

signals:
    void readFailed(const QString& reason);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    bool loadUnit(qint64 fileOffset);
    void fail(const QString& reason);

    QByteArray m_head;
    QByteArray m_tail;
    QFile m_file;
    qint64 m_fileSize = 0;
    qint64 m_unitSize;
    QByteArray m_unit;
    qint64 m_unitStart = -1;
    qint64 m_pos = 0;
};
