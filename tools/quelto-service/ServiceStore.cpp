/*
 * Keeps the service's records on one SQLite connection. open creates the tables from kSchema and
 * must succeed before other calls. Each method takes the recursive lock and prepares one Statement
 * with bound values, then runs it or reads its rows into the header's structs through readTender
 * and readPackage. Times are stored as UTC ISO text with milliseconds.
 */
#include "ServiceStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

namespace {

// Foreign keys are enforced only when switched on for the connection. Packages are keyed by tender
// and name, and members by tender and user; recordPackage's REPLACE and addMember's IGNORE depend
// on these keys. token_hash is UNIQUE, so a hash finds at most one user.
const char* const kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, role TEXT NOT NULL CHECK (role IN ('peserta', 'panitia')),
  token_hash BLOB NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS tenders (
  id TEXT PRIMARY KEY, number INTEGER NOT NULL UNIQUE, name TEXT NOT NULL, closes_at TEXT NOT NULL,
  envelopes TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS members (
  tender_id TEXT NOT NULL REFERENCES tenders(id), user_id TEXT NOT NULL REFERENCES users(id),
  PRIMARY KEY (tender_id, user_id));
CREATE TABLE IF NOT EXISTS packages (
  tender_id TEXT NOT NULL REFERENCES tenders(id), name TEXT NOT NULL, bidder TEXT NOT NULL REFERENCES users(id),
  size INTEGER NOT NULL, md5 TEXT NOT NULL, received_at TEXT NOT NULL, fields TEXT NOT NULL,
  PRIMARY KEY (tender_id, name));
CREATE TABLE IF NOT EXISTS receipts (
  id INTEGER PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), tender_id TEXT, file TEXT NOT NULL,
  kept_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS technical_info (
  id INTEGER PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), tender_ref TEXT NOT NULL,
  info TEXT NOT NULL, received_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS history (
  id INTEGER PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), tender_id TEXT NOT NULL,
  time TEXT NOT NULL, event TEXT NOT NULL, detail TEXT NOT NULL);
)sql";

// Converting to UTC first gives every stored time the same "Z" form, so "closes_at > ?" in
// tendersFor can compare times as text.
QString isoText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime fromIso(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// One prepared statement: values are bound, never pasted into the SQL text.
class Statement {
public:
    // A failed prepare leaves m_statement null. step and run then return false, so an SQL error
    // shows as an empty result or a failed write.
    Statement(sqlite3* db, const QByteArray& sql)
    {
        sqlite3_prepare_v2(db, sql.constData(), sql.size(), &m_statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // Parameters count from 1, so the first bind fills the first "?". SQLITE_TRANSIENT makes
        // SQLite copy the bytes before the local utf8 buffer is freed.
        sqlite3_bind_text(m_statement, ++m_index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(const QByteArray& blob)
    {
        sqlite3_bind_blob(m_statement, ++m_index, blob.constData(), blob.size(), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(qint64 number)
    {
        sqlite3_bind_int64(m_statement, ++m_index, number);
        return *this;
    }
    // step is for queries and is true while a row is ready. run is for writes and is true only
    // when the statement finished without returning a row.
    bool step() { return m_statement && sqlite3_step(m_statement) == SQLITE_ROW; }
    bool run() { return m_statement && sqlite3_step(m_statement) == SQLITE_DONE; }
    QString text(int column) const
    {
        // The byte count is passed, so text with an embedded NUL is kept whole; a NULL column
        // reads as an empty string.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
            sqlite3_column_bytes(m_statement, column));
    }
    qint64 number(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_index = 0;
};

// Columns are read in kTenderColumns' order. The envelopes column holds a JSON array, and an entry
// that is not a string becomes an empty name.
ServiceStore::Tender readTender(const Statement& row)
{
    ServiceStore::Tender tender;
    tender.id = row.text(0);
    tender.number = static_cast<int>(row.number(1));
    tender.name = row.text(2);
    tender.closesAt = fromIso(row.text(3));
    for (const QJsonValue& value : QJsonDocument::fromJson(row.text(4).toUtf8()).array())
        tender.envelopes.append(value.toString());
    return tender;
}

// Column 7 is the bidder's user name from the join in kPackageColumns. If the fields column does
// not parse as a JSON object, the result is an empty object.
ServiceStore::Package readPackage(const Statement& row)
{
    ServiceStore::Package package;
    package.tenderId = row.text(0);
    package.name = row.text(1);
    package.bidder = row.text(2);
    package.size = row.number(3);
    package.md5 = row.text(4);
    package.receivedAt = fromIso(row.text(5));
    package.fields = QJsonDocument::fromJson(row.text(6).toUtf8()).object();
    package.bidderName = row.text(7);
    return package;
}

const char* const kTenderColumns = "SELECT id, number, name, closes_at, envelopes FROM tenders";
const char* const kPackageColumns = "SELECT p.tender_id, p.name, p.bidder, p.size, p.md5, p.received_at, p.fields, "
                                    "u.name FROM packages p JOIN users u ON u.id = p.bidder";

} // namespace

ServiceStore::~ServiceStore()
{
    // sqlite3_close on a null handle does nothing, so destroying a store that was never opened has
    // no effect.
    sqlite3_close(m_db);
}

bool ServiceStore::exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ServiceStore::open(const QString& path, QString* error)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The busy timeout makes a statement wait up to 5000 ms for a lock held elsewhere before
    // failing. The schema runs on every open; each table uses IF NOT EXISTS, so existing files
    // keep their data.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
            != SQLITE_OK
        || sqlite3_busy_timeout(m_db, 5000) != SQLITE_OK || !exec(kSchema)) {
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    return true;
}

bool ServiceStore::hasUsers()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Statement query(m_db, "SELECT 1 FROM users LIMIT 1");
    return query.step();
}

bool ServiceStore::addUser(const User& user, const QByteArray& tokenHash)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The temporary Statement is finalized at the end of this full expression, before the guard
    // releases the lock.
    return Statement(m_db, "INSERT INTO users (id, name, role, token_hash) VALUES (?, ?, ?, ?)")
        .bind(user.id)
        .bind(user.name)
        .bind(user.role)
        .bind(tokenHash)
        .run();
}

bool ServiceStore::addTender(const Tender& tender)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const QByteArray envelopes
        = QJsonDocument(QJsonArray::fromStringList(tender.envelopes)).toJson(QJsonDocument::Compact);
    return Statement(m_db, "INSERT INTO tenders (id, number, name, closes_at, envelopes) VALUES (?, ?, ?, ?, ?)")
        .bind(tender.id)
        .bind(qint64(tender.number))
        .bind(tender.name)
        .bind(isoText(tender.closesAt))
        .bind(QString::fromUtf8(envelopes))
        .run();
}

bool ServiceStore::addMember(const QString& tenderId, const QString& userId)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A pair already present is skipped, so adding the same member twice still reports success.
    return Statement(m_db, "INSERT OR IGNORE INTO members (tender_id, user_id) VALUES (?, ?)")
        .bind(tenderId)
        .bind(userId)
        .run();
}

std::optional<ServiceStore::User> ServiceStore::userByTokenHash(const QByteArray& tokenHash)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The hash is bound as a blob, the same way addUser stores it; a blob never compares equal to
    // the same bytes bound as text.
    Statement query(m_db, "SELECT id, name, role FROM users WHERE token_hash = ?");
    query.bind(tokenHash);
    if (!query.step())
        return std::nullopt;
    return User { query.text(0), query.text(1), query.text(2) };
}

std::optional<ServiceStore::Tender> ServiceStore::tender(const QString& id)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The Statement is declared after the guard, so it is finalized before the lock is released;
    // every query below follows the same order.
    Statement query(m_db, QByteArray(kTenderColumns).append(" WHERE id = ?"));
    query.bind(id);
    if (!query.step())
        return std::nullopt;
    return readTender(query);
}

std::optional<ServiceStore::Tender> ServiceStore::tenderByNumber(int number)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Statement query(m_db, QByteArray(kTenderColumns).append(" WHERE number = ?"));
    query.bind(qint64(number));
    if (!query.step())
        return std::nullopt;
    return readTender(query);
}

QList<ServiceStore::Tender> ServiceStore::tendersFor(const User& user, const QDateTime& now)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    QList<Tender> tenders;
    // Only the role "panitia" is matched by membership. Any other role sees every tender whose
    // closing time is still after now, whether or not it is a member.
    if (user.role == QLatin1String("panitia")) {
        Statement query(m_db,
            QByteArray(kTenderColumns)
                .append(" WHERE id IN (SELECT tender_id FROM members WHERE user_id = ?) ORDER BY number"));
        query.bind(user.id);
        while (query.step())
            tenders.append(readTender(query));
    } else {
        Statement query(m_db, QByteArray(kTenderColumns).append(" WHERE closes_at > ? ORDER BY number"));
        query.bind(isoText(now));
        while (query.step())
            tenders.append(readTender(query));
    }
    return tenders;
}

bool ServiceStore::isMember(const QString& tenderId, const QString& userId)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Statement query(m_db, "SELECT 1 FROM members WHERE tender_id = ? AND user_id = ?");
    query.bind(tenderId).bind(userId);
    return query.step();
}

bool ServiceStore::recordPackage(const Package& package)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const QByteArray fields = QJsonDocument(package.fields).toJson(QJsonDocument::Compact);
    // REPLACE removes the row with the same tender and name before inserting. A second upload
    // under that name therefore overwrites size, md5, time, fields and the bidder.
    return Statement(m_db,
        "INSERT OR REPLACE INTO packages (tender_id, name, bidder, size, md5, received_at, fields) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .bind(package.tenderId)
        .bind(package.name)
        .bind(package.bidder)
        .bind(package.size)
        .bind(package.md5)
        .bind(isoText(package.receivedAt))
        .bind(QString::fromUtf8(fields))
        .run();
}

QList<ServiceStore::Package> ServiceStore::packages(const QString& tenderId)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Oldest received first; packages received in the same millisecond are ordered by name.
    Statement query(m_db, QByteArray(kPackageColumns).append(" WHERE p.tender_id = ? ORDER BY p.received_at, p.name"));
    query.bind(tenderId);
    QList<Package> packages;
    while (query.step())
        packages.append(readPackage(query));
    return packages;
}

std::optional<ServiceStore::Package> ServiceStore::package(const QString& tenderId, const QString& name)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Statement query(m_db, QByteArray(kPackageColumns).append(" WHERE p.tender_id = ? AND p.name = ?"));
    query.bind(tenderId).bind(name);
    if (!query.step())
        return std::nullopt;
    return readPackage(query);
}

bool ServiceStore::addReceipt(
    const QString& userId, const QString& tenderId, const QString& file, const QDateTime& time)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return Statement(m_db, "INSERT INTO receipts (user_id, tender_id, file, kept_at) VALUES (?, ?, ?, ?)")
        .bind(userId)
        .bind(tenderId)
        .bind(file)
        .bind(isoText(time))
        .run();
}

bool ServiceStore::addInfo(
    const QString& userId, const QString& tenderRef, const QByteArray& info, const QDateTime& time)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return Statement(m_db, "INSERT INTO technical_info (user_id, tender_ref, info, received_at) VALUES (?, ?, ?, ?)")
        .bind(userId)
        .bind(tenderRef)
        .bind(QString::fromUtf8(info))
        .bind(isoText(time))
        .run();
}

bool ServiceStore::addEvent(const QString& userId, const Event& event)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return Statement(m_db, "INSERT INTO history (user_id, tender_id, time, event, detail) VALUES (?, ?, ?, ?, ?)")
        .bind(userId)
        .bind(event.tenderId)
        .bind(isoText(event.time))
        .bind(event.event)
        .bind(event.detail)
        .run();
}

QList<ServiceStore::Event> ServiceStore::events(const QString& userId, const QString& tenderId)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Statement query(m_db,
        "SELECT time, tender_id, event, detail FROM history WHERE user_id = ? AND (? = '' OR tender_id = ?) "
        "ORDER BY id");
    // tenderId fills two "?" marks. When it is empty, "? = ''" is true and the tender test is
    // skipped, so all of the user's events come back. ORDER BY id follows the order of insertion.
    query.bind(userId).bind(tenderId).bind(tenderId);
    QList<Event> events;
    while (query.step())
        events.append({ fromIso(query.text(0)), query.text(1), query.text(2), query.text(3) });
    return events;
}
