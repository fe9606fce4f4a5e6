#pragma once

#include "ContainerSource.h"
#include "PackResult.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

// Splits one merge container, read front to back, into files and folders below an extraction
// folder. It trusts nothing in the container: every name must be one plain path component,
// every header checksum and every MD5 digest must match, and nothing is ever written outside
// the extraction folder. What was extracted before a damaged part stays in place.
//
// Checking only (writeFiles false) reads and checks everything the same way and writes nothing:
// the check of a fresh package compares every document's digest with the one taken when the
// documents were merged.
class ContainerReader {
public:
    ContainerReader(ContainerSource& source, const QString& extractionFolder, bool writeFiles);

    // Failure codes are MergeCode values.
    PackResult run();

private:
    struct ExtractedEntry {
        QString path; // absolute
        bool folder;
    };

    bool read(char* data, qint64 n);
    static PackResult damaged(const QString& what);
    static PackResult notWritten(const QString& path);
    PackResult checkHead();
    PackResult checkTail();
    PackResult readEntry();
    PackResult replaceLink(const QString& path);
    PackResult placeFolder(const QString& path);
    PackResult placeFile(const QString& path, qint64 size, QByteArray* digest);
    PackResult writeFile(const QString& path, qint64 size, QByteArray* digest);
    QString uniquePath(const QString& parent, const QString& name, bool folder);

    ContainerSource& m_source;
    const bool m_writeFiles;
    QCryptographicHash m_digest;
    QVector<ExtractedEntry> m_entries;
    // Paths handed out in this split, and the next number to try for a name met again.
    QSet<QString> m_taken;
    QHash<QString, int> m_nextNumber;
};
