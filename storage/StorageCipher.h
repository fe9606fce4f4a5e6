#pragma once

#include "StorageInterface.h"

#include <QVariantMap>

#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

// A store in one SQLite3 Multiple Ciphers file ("chacha20" with the library's default
// parameters), keyed with a pass phrase. The file holds one table of key/value rows.
//
// After any failed operation the store is closed: later operations report failure
// without touching the released connection, until open() succeeds again. One store may
// be used from several threads; its own lock keeps the connection handle consistent and
// the library serializes the statements.
class StorageCipher : public StorageInterface {
    Q_OBJECT
public:
    explicit StorageCipher(QObject* parent = nullptr);
    ~StorageCipher() override;

    // The file of a store name: MD5 hex of the name plus ".qlt", found by the resource
    // rule; or, for "folder::name", the folder, "/", MD5 hex of the name's UTF-8 and ".qlt".
    static QString filePathForName(const QByteArray& name);
    bool isOpen() const;

public slots:
    int set(const QByteArray& key, const QByteArray& value) override;
    int del(const QByteArray& key) override;
    QByteArray get(const QByteArray& key) override;
    QByteArray gets(const QByteArray& key);
    QVariantMap getVal(const QByteArray& key);
    bool exist(const QByteArray& key) override;
    QStringList keys() override;
    QStringList keys(const QByteArray& pattern) override;
    bool open(const QByteArray& name, const QByteArray& pass) override;
    QString openQltFile(const QByteArray& name, const QByteArray& pass) override;
    bool checkFileQlt(const char* name);
    int clear() override;
    void close() override;

private:
    enum class Prepared { Ok, Error, NoStatement };
    Prepared prepare(const char* sql, sqlite3_stmt** statement, QByteArray* error);
    int runWrite(const char* sql, const QByteArray& key, const QByteArray* value);
    bool finishStep(int rc);
    void closeLocked();

    sqlite3* m_db = nullptr;
    mutable std::recursive_mutex m_lock;
};
