#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <sqlite3.h>

// The library's own C interface, as another program reading our store files would use
// it: open, key with the pass phrase, run SQL. Explicit "chacha20" parameters make sure
// the files are exactly that scheme with the library's defaults.
class PlainSqlite {
public:
    PlainSqlite(const QString& path, const QByteArray& pass, bool explicitScheme = true)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK)
            return;
        if (explicitScheme) {
            sqlite3mc_config(m_db, "cipher", sqlite3mc_cipher_index("chacha20"));
            sqlite3mc_config_cipher(m_db, "chacha20", "legacy", 0);
            sqlite3mc_config_cipher(m_db, "chacha20", "kdf_iter", 64007);
        }
        m_keyed = sqlite3_key(m_db, pass.constData(), pass.size()) == SQLITE_OK;
    }
    ~PlainSqlite() { sqlite3_close_v2(m_db); }
    PlainSqlite(const PlainSqlite&) = delete;
    PlainSqlite& operator=(const PlainSqlite&) = delete;

    bool exec(const char* sql) { return m_keyed && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // Every (key, value) row of the data table; ok false when the file cannot be read.
    QList<QPair<QByteArray, QByteArray>> rows(bool* ok)
    {
        QList<QPair<QByteArray, QByteArray>> result;
        sqlite3_stmt* statement = nullptr;
        *ok = m_keyed
            && sqlite3_prepare_v2(m_db, "SELECT key, value FROM data ORDER BY key", -1, &statement, nullptr)
                == SQLITE_OK;
        while (*ok && sqlite3_step(statement) == SQLITE_ROW) {
            result.append({ QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
                QByteArray(
                    static_cast<const char*>(sqlite3_column_blob(statement, 1)), sqlite3_column_bytes(statement, 1)) });
        }
        sqlite3_finalize(statement);
        return result;
    }

    bool insert(const QByteArray& key, const QByteArray& value, const QByteArray& date)
    {
        sqlite3_stmt* statement = nullptr;
        if (!m_keyed
            || sqlite3_prepare_v2(m_db, "INSERT INTO data(key, value, date) VALUES(?,?,?)", -1, &statement, nullptr)
                != SQLITE_OK)
            return false;
        sqlite3_bind_text(statement, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
        sqlite3_bind_blob(statement, 2, value.constData(), value.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 3, date.constData(), date.size(), SQLITE_TRANSIENT);
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        return done;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_keyed = false;
};
