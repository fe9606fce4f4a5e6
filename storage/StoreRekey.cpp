/*
 * Re-keys a store file through a copy. KeyedFile first proves that the old pass phrase opens the
 * original, and copyInto() duplicates the file beside it. The copy is then re-keyed and reopened
 * with the new pass phrase, and std::rename puts it in place. Any earlier return leaves the
 * original untouched, and QTemporaryFile's destructor deletes the copy.
 */
#include "StoreRekey.h"

#include "StoreLogging.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cstdio>

namespace {

const qint64 kCopyChunk = 1 << 20;

// A connection to one file keyed with a pass phrase; closed on every path.
class KeyedFile {
public:
    KeyedFile(const QString& path, const QByteArray& pass)
    {
        // Opened without SQLITE_OPEN_CREATE, so a missing file fails here instead of being created
        // empty, and m_readable stays false.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return;
        // Reading the data table is what shows that the pass phrase fits the file.
        m_readable = sqlite3_key_v2(m_db, "main", pass.constData(), pass.size()) == SQLITE_OK
            && sqlite3_exec(m_db, "SELECT count(*) FROM data", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~KeyedFile() { sqlite3_close_v2(m_db); }
    KeyedFile(const KeyedFile&) = delete;
    KeyedFile& operator=(const KeyedFile&) = delete;

    bool isReadable() const { return m_readable; }
    bool rekey(const QByteArray& pass)
    {
        return m_readable && sqlite3_rekey_v2(m_db, "main", pass.constData(), pass.size()) == SQLITE_OK;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_readable = false;
};

bool copyInto(const QString& path, QFile* target)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kCopyChunk);
        // An empty read before the end, or a short write, stops the copy as a failure.
        if (chunk.isEmpty() || target->write(chunk) != chunk.size())
            return false;
    }
    return target->flush();
}

} // namespace

bool StoreRekey::replacePassPhrase(const QString& path, const QByteArray& oldPass, const QByteArray& newPass)
{
    if (oldPass.isEmpty() || newPass.isEmpty() || !QFileInfo(path).isFile())
        return false;
    if (!KeyedFile(path, oldPass).isReadable())
        return false;
    // Placed in the original's folder, so the final rename stays within one file system.
    QTemporaryFile copy(path + QStringLiteral(".rekey-XXXXXX"));
    if (!copy.open() || !copyInto(path, &copy)) {
        qCDebug(lcStore) << "StoreRekey::replacePassPhrase()"
                         << "no copy of the store:" << copy.errorString();
        return false;
    }
    copy.close();
    {
        // Scoped so this connection is closed before the copy is opened again with the new pass
        // phrase and before it is renamed.
        KeyedFile rekeyed(copy.fileName(), oldPass);
        if (!rekeyed.rekey(newPass)) {
            qCDebug(lcStore) << "StoreRekey::replacePassPhrase()"
                             << "rekey failed";
            return false;
        }
    }
    if (!KeyedFile(copy.fileName(), newPass).isReadable()) {
        qCDebug(lcStore) << "StoreRekey::replacePassPhrase()"
                         << "the re-keyed copy does not open";
        return false;
    }
    // rename() replaces the original in one step; the copy's name is gone afterwards, so
    // the temporary file has nothing left to remove.
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        qCDebug(lcStore) << "StoreRekey::replacePassPhrase()"
                         << "the re-keyed copy could not replace the store";
        return false;
    }
    return true;
}
