#pragma once

#include "PackResult.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QCryptographicHash;
class QFile;

// Joins files and folders (with everything below them) into one merge container and splits a
// container back into files and folders. Failure codes are HasilGabung values (GabungFileFormat.h).
//
// Splitting trusts nothing in the container: every name must be one plain path component,
// every header checksum and every MD5 digest must match, and nothing is ever written outside
// the extraction folder. What was extracted before a damaged part stays in place.
class GabungFile : public QObject {
    Q_OBJECT
public:
    explicit GabungFile(QObject* parent = nullptr);

    // Writes the container from absolute paths, in the given order, level by level.
    // listFilePath, when not empty, receives one line per file (name:size:md5;).
    PackResult mergeFile(const QStringList& files, const QString& containerPath, const QString& listFilePath);

    // Splits the container into outputFolder/<container base name><suffix>.
    PackResult demergeFile(const QString& containerPath, const QString& outputFolder, const QString& suffix);

    // What went wrong in the last call, for log lines (names no file contents).
    QString pesanKesalahan() const { return m_pesan; }
    // The folder the last split extracted into.
    QString folderEkstraksi() const { return m_folderEkstraksi; }

    QStringList berkasMasukan;
    QString berkasKeluaran;
    QString berkasDaftar;
    QString akhiran = QStringLiteral("-out");

signals:
    void progressCompress(int posisiSekarang, int posisiAkhir);

private:
    PackResult selesai(const PackResult& hasil);

    QString m_pesan;
    QString m_folderEkstraksi;
};
