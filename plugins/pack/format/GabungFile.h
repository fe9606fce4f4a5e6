#pragma once

#include "ContainerSource.h"
#include "PackResult.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QCryptographicHash;
class QFile;

// Joins files and folders (with everything below them) into one merge container and splits a
// container back into files and folders. Failure codes are MergeCode values (MergeFormat.h).
//
// Splitting trusts nothing in the container (see ContainerReader).
class GabungFile : public QObject {
    Q_OBJECT
public:
    explicit GabungFile(QObject* parent = nullptr);

    // Writes the container from absolute paths, in the given order, level by level.
    // listFilePath, when not empty, receives one line per file (name:size:md5;).
    PackResult mergeFile(const QStringList& files, const QString& containerPath, const QString& listFilePath);

    // Hands the container's bytes to sink in order instead of writing a file; a false return
    // stops the merge ("cannot write" name).
    using Sink = std::function<bool(const char* data, qint64 n)>;
    PackResult mergeStream(const QStringList& files, const Sink& sink, const QString& name);

    // Splits the container into outputFolder/<container base name><suffix>.
    PackResult demergeFile(const QString& containerPath, const QString& outputFolder, const QString& suffix);

    enum class SplitMode { Extract, CheckOnly };
    // Splits a container that arrives as a stream (pulled front to back) into folder, made when
    // missing. CheckOnly reads and checks every name and digest the same way and writes nothing.
    PackResult demergeStream(const ContainerSource::Pull& pull, const QString& folder, SplitMode mode);

    // What went wrong in the last call, for log lines (names no file contents).
    QString errorText() const { return m_errorText; }
    // The folder the last split extracted into.
    QString extractionFolder() const { return m_extractionFolder; }

    QStringList berkasMasukan;
    QString berkasKeluaran;
    QString listFile;
    QString lastSuffix = QStringLiteral("-out");

signals:
    void progressCompress(int posisiSekarang, int posisiAkhir);

private:
    PackResult finish(const PackResult& result);
    PackResult mergeInto(
        const QStringList& files, const Sink& sink, const QString& containerPath, const QString& listFilePath);

    QString m_errorText;
    QString m_extractionFolder;
};
