/*
 * Keeps key/value rows in one encrypted SQLite file with the table data(key, value, date).
 * openQltFile() resolves the file from a store name, opens it, sets the pass phrase and creates
 * the table. Each later call takes m_lock, goes through prepare(), binds the key with bindKey()
 * and steps the statement, and finishStep() decides success. prepare() drops the connection when
 * preparation fails, so the store stays closed until the next successful open.
 */
#include "StorageCipher.h"

#include "JsonText.h"
#include "StoreLogging.h"
#include "Utils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Run at every open. With IF NOT EXISTS it creates the table in a new file, leaves an existing one
// alone, and restores the table after clear() dropped it.
const char kCreateTable[] = "CREATE TABLE IF NOT EXISTS data (key VARCHAR(128) PRIMARY KEY, value BLOB, date TEXT)";
const char kClosedMessage[] = "database is not open";
// A second connection to the same file (another store object, a copy in another
// process) may hold its lock for a moment; wait for it rather than failing the write.
const int kBusyTimeoutMs = 5000;

// Finalizes a prepared statement on every path.
class Statement {
public:
    // sqlite3_finalize accepts a null statement, so the destructor also runs cleanly when
    // prepare() produced none.
    ~Statement() { sqlite3_finalize(m_statement); }
    sqlite3_stmt** address() { return &m_statement; }
    sqlite3_stmt* get() const { return m_statement; }

private:
    sqlite3_stmt* m_statement = nullptr;
};

void bindKey(sqlite3_stmt* statement, int index, const QByteArray& key)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the key need not outlive the bind call.
    sqlite3_bind_text(statement, index, key.constData(), key.size(), SQLITE_TRANSIENT);
}

// A column's bytes: blobs as they are, texts as their bytes. Other types contribute nothing.
QByteArray columnBytes(sqlite3_stmt* statement, int column)
{
    // Text and blob columns both come back as raw bytes; NULL and numeric columns give an empty
    // array.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_BLOB:
        return QByteArray(
            static_cast<const char*>(sqlite3_column_blob(statement, column)), sqlite3_column_bytes(statement, column));
    case SQLITE_TEXT:
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
            sqlite3_column_bytes(statement, column));
    case SQLITE_NULL:
        qCDebug(lcStore) << "NULL ";
        return QByteArray();
    default:
        qCDebug(lcStore) << "default ";
        return QByteArray();
    }
}

QByteArray currentDateText()
{
    return QDateTime::currentDateTime().toString(Qt::TextDate).toUtf8();
}

// Parses one stored value as any JSON value (object, array or scalar).
QVariant parseJsonValue(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError {};
    // Wrapping in brackets lets scalars parse too. "5" becomes [5], a one-element array yielding
    // 5. "1,2" becomes [1,2] with two elements and is reported as not a single value.
    const QJsonDocument document = QJsonDocument::fromJson("[" + bytes + "]", &parseError);
    if (parseError.error != QJsonParseError::NoError || document.array().size() != 1) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("not a single value");
        return QVariant();
    }
    return document.array().at(0).toVariant();
}

} // namespace

StorageCipher::StorageCipher(QObject* parent)
    : StorageInterface(parent)
{
}

StorageCipher::~StorageCipher()
{
    qCDebug(lcStore) << "closing the db connection";
    close();
}

QString StorageCipher::filePathForName(const QByteArray& name)
{
    const QString text = QString::fromUtf8(name);
    const int split = text.indexOf(QLatin1String("::"));
    if (split < 0) {
        // Without "::" the whole name is hashed and the file is placed by Utils::resourcePath.
        const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Md5).toHex();
        return Utils::resourcePath(QString::fromLatin1(digest) + QStringLiteral(".qlt"));
    }
    // Only the first "::" splits: "/data::a::b" gives the folder "/data" and the hashed name
    // "a::b".
    const QString folder = text.left(split);
    const QByteArray storeName = text.mid(split + 2).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(storeName, QCryptographicHash::Md5).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".qlt");
}

bool StorageCipher::isOpen() const
{
    Guard guard(m_lock);
    return m_db != nullptr;
}

void StorageCipher::closeLocked()
{
    // Checking and nulling m_db lets close() and then the destructor both run without releasing
    // the handle twice.
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void StorageCipher::close()
{
    Guard guard(m_lock);
    closeLocked();
}

StorageCipher::Prepared StorageCipher::prepare(const char* sql, sqlite3_stmt** statement, QByteArray* error)
{
    // A closed store fails every call here with the fixed message, without touching the library.
    if (!m_db) {
        *error = kClosedMessage;
        qCDebug(lcStore).noquote() << "db error: " << kClosedMessage << "\n";
        return Prepared::Error;
    }
    // SQLite returns SQLITE_OK with a null statement for SQL that holds no statement; that case is
    // reported separately as NoStatement.
    if (sqlite3_prepare_v2(m_db, sql, -1, statement, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(m_db);
        qCDebug(lcStore).noquote() << "db error: " << QString::fromUtf8(*error) << "\n";
        // Failure closes the store; later calls stop at the m_db check above.
        closeLocked();
        return Prepared::Error;
    }
    if (!*statement) {
        qCDebug(lcStore).noquote() << "Error: statement is NULL"
                                   << "\n";
        closeLocked();
        return Prepared::NoStatement;
    }
    return Prepared::Ok;
}

// A write is stored only when its statement ran to completion; a full disk, a locked
// file or a broken table is a failure the caller must hear about.
bool StorageCipher::finishStep(int rc)
{
    if (rc == SQLITE_DONE)
        return true;
    qCDebug(lcStore).noquote() << "db error: " << QString::fromUtf8(sqlite3_errmsg(m_db)) << "\n";
    return false;
}

int StorageCipher::runWrite(const char* sql, const QByteArray& key, const QByteArray* value)
{
    Guard guard(m_lock);
    Statement statement;
    QByteArray error;
    if (prepare(sql, statement.address(), &error) != Prepared::Ok)
        return 0;
    bindKey(statement.get(), 1, key);
    if (value) {
        const QByteArray date = currentDateText();
        sqlite3_bind_blob(statement.get(), 2, value->constData(), value->size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement.get(), 3, date.constData(), date.size(), SQLITE_TRANSIENT);
    }
    // Maps the step result to the interface's 1 for stored and 0 for failed. Deleting an absent
    // key still ends in SQLITE_DONE and gives 1.
    return finishStep(sqlite3_step(statement.get())) ? 1 : 0;
}

int StorageCipher::set(const QByteArray& key, const QByteArray& value)
{
    return runWrite("INSERT OR REPLACE INTO data(key, value, date) VALUES(?,?,?)", key, &value);
}

int StorageCipher::del(const QByteArray& key)
{
    return runWrite("DELETE FROM data WHERE key = ?", key, nullptr);
}

QByteArray StorageCipher::get(const QByteArray& key)
{
    Guard guard(m_lock);
    Statement statement;
    QByteArray error;
    if (prepare("SELECT value,date FROM data WHERE key = ?", statement.address(), &error) != Prepared::Ok)
        return QByteArray();
    bindKey(statement.get(), 1, key);
    QByteArray result;
    int rc = SQLITE_ROW;
    // key is the primary key, so at most one row is appended: its value, the separator and its
    // date text.
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        result += columnBytes(statement.get(), 0) + valueSeparator() + columnBytes(statement.get(), 1);
    // An error while stepping discards any partial result.
    return finishStep(rc) ? result : QByteArray();
}

QByteArray StorageCipher::gets(const QByteArray& key)
{
    Guard guard(m_lock);
    Statement statement;
    QByteArray error;
    // Unlike get(), this binds the key as a LIKE pattern, so % and _ act as wildcards and ASCII
    // letters match regardless of case.
    const Prepared prepared = prepare("SELECT * FROM data WHERE key like ?", statement.address(), &error);
    if (prepared == Prepared::Error)
        return QByteArray();
    if (prepared == Prepared::NoStatement)
        return QByteArrayLiteral("[]");
    bindKey(statement.get(), 1, key);
    int keyColumn = -1;
    int valueColumn = -1;
    // SELECT * gives no fixed column order, so the key and value columns are found by name.
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
        const QByteArray name = sqlite3_column_name(statement.get(), i);
        if (name == "key")
            keyColumn = i;
        else if (name == "value")
            valueColumn = i;
    }
    QVariantMap rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const QString rowKey = QString::fromUtf8(columnBytes(statement.get(), keyColumn));
        QString parseError;
        QVariant value = parseJsonValue(columnBytes(statement.get(), valueColumn), &parseError);
        if (!parseError.isEmpty()) {
            qCDebug(lcStore) << "Something went wrong:" << parseError;
            // A value that is not JSON still keeps its key in the map, mapped to an empty string.
            value = QString();
        }
        rows.insert(rowKey, value);
    }
    if (!finishStep(rc))
        return QByteArray();
    const QByteArray text = JsonText::singleLine(rows);
    return text.isEmpty() ? QByteArrayLiteral("[]") : text;
}

QVariantMap StorageCipher::getVal(const QByteArray& key)
{
    Guard guard(m_lock);
    // Starts as success; only a prepare failure or a failed step turns it false. A missing key
    // leaves success true with an empty value.
    QVariantMap result { { QStringLiteral("success"), true } };
    Statement statement;
    QByteArray error;
    const Prepared prepared = prepare("SELECT value FROM data WHERE key = ?", statement.address(), &error);
    if (prepared != Prepared::Ok) {
        result[QStringLiteral("success")] = false;
        if (prepared == Prepared::Error) {
            result[QStringLiteral("errorMessage")] = QString::fromUtf8(error);
            result[QStringLiteral("value")] = QString();
        } else {
            result[QStringLiteral("errorMessage")] = QStringLiteral("statement is NULL");
        }
        return result;
    }
    bindKey(statement.get(), 1, key);
    QByteArray value("");
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        value += columnBytes(statement.get(), 0);
    if (!finishStep(rc)) {
        result[QStringLiteral("success")] = false;
        result[QStringLiteral("errorMessage")] = QString::fromUtf8(sqlite3_errmsg(m_db));
        value = QByteArray("");
    }
    result[QStringLiteral("value")] = value;
    return result;
}

bool StorageCipher::exist(const QByteArray& key)
{
    // A present row always yields at least the separator from get(), so a key stored with an empty
    // value still exists. Only an absent key or a failed query gives false.
    return !get(key).isEmpty();
}

QStringList StorageCipher::keys()
{
    Guard guard(m_lock);
    Statement statement;
    QByteArray error;
    if (prepare("SELECT key FROM data", statement.address(), &error) != Prepared::Ok)
        return QStringList();
    QStringList result;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        result.append(QString::fromUtf8(columnBytes(statement.get(), 0)));
    // An error partway through returns no keys rather than a partial list.
    return finishStep(rc) ? result : QStringList();
}

QStringList StorageCipher::keys(const QByteArray& pattern)
{
    const QString text = QString::fromUtf8(pattern);
    QStringList result;
    for (const QString& key : keys()) {
        // Filtered here with a case-sensitive substring test, not with LIKE as in gets().
        if (key.contains(text, Qt::CaseSensitive))
            result.append(key);
    }
    return result;
}

QString StorageCipher::openQltFile(const QByteArray& name, const QByteArray& pass)
{
    Guard guard(m_lock);
    // Any earlier connection is released first, so a failed open leaves the store closed instead
    // of on the previous file.
    closeLocked();
    const QString path = filePathForName(name);
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // SQLITE_OPEN_CREATE makes a missing file. FULLMUTEX puts the connection in serialized mode,
    // which lets the library order statements from several threads.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        qCDebug(lcStore) << "Open error";
        // sqlite3_open_v2 can hand back a handle even on failure, so it is released here too.
        sqlite3_close_v2(db);
        return QString();
    }
    qCDebug(lcStore) << "Path Storage " << path;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // An empty pass phrase would leave the file unencrypted; a store is never written so.
    const int keyed = pass.isEmpty() ? SQLITE_MISUSE : sqlite3_key_v2(db, "main", pass.constData(), pass.size());
    if (keyed != SQLITE_OK || sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
        qCDebug(lcStore) << "Key Error";
        sqlite3_close_v2(db);
        return QString();
    }
    // m_db is set only after every step has succeeded, so isOpen() never reports a half-opened
    // file.
    m_db = db;
    return path;
}

bool StorageCipher::open(const QByteArray& name, const QByteArray& pass)
{
    return !openQltFile(name, pass).isNull();
}

bool StorageCipher::checkFileQlt(const char* name)
{
    sqlite3* db = nullptr;
    // No pass phrase is set on this connection, and SQLITE_OPEN_CREATE creates the file when it is
    // absent.
    if (sqlite3_open_v2(name, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM data", -1, &statement, nullptr);
    if (statement)
        sqlite3_finalize(statement);
    if (sqlite3_close(db) == SQLITE_BUSY) {
        qCDebug(lcStore) << "SQLite Check Qlt :" << 1;
        sqlite3_close_v2(db);
    }
    // The result tells only whether the file could be opened or created; the outcome of preparing
    // the query does not change it.
    return true;
}

int StorageCipher::clear()
{
    Guard guard(m_lock);
    Statement statement;
    QByteArray error;
    // Dropping the table leaves the connection open without a table. Later queries then fail in
    // prepare() and close the store, until openQltFile() creates the table again.
    if (prepare("DROP TABLE data", statement.address(), &error) != Prepared::Ok)
        return 0;
    return finishStep(sqlite3_step(statement.get())) ? 1 : 0;
}
