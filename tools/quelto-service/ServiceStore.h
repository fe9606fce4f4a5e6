#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

struct sqlite3;

// The service's records in one SQLite file: users and the hashes of their access tokens,
// tenders and their committee members, received packages, receipts, technical information
// and each user's history. The files themselves (packages, keys, receipt texts) live in the
// data folder beside it. One connection, used by one request at a time.
class ServiceStore {
public:
    struct User {
        QString id;
        QString name;
        QString role; // "peserta" or "panitia"
    };
    struct Tender {
        QString id;
        int number = 0; // a small whole number for the exchanges that carry only an integer id
        QString name;
        QDateTime closesAt;
        QStringList envelopes;
    };
    struct Package {
        QString tenderId;
        QString bidder;
        QString bidderName;
        QString name;
        qint64 size = 0;
        QString md5;
        QDateTime receivedAt;
        QJsonObject fields;
    };
    struct Event {
        QDateTime time;
        QString tenderId;
        QString event;
        QString detail;
    };

    ServiceStore() = default;
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    // Opens (creating when missing) the database file and its tables; *error says why not.
    bool open(const QString& path, QString* error);
    bool hasUsers();

    bool addUser(const User& user, const QByteArray& tokenHash);
    bool addTender(const Tender& tender);
    bool addMember(const QString& tenderId, const QString& userId);

    std::optional<User> userByTokenHash(const QByteArray& tokenHash);
    std::optional<Tender> tender(const QString& id);
    std::optional<Tender> tenderByNumber(int number);
    // Bidders see every tender still open; committee members the tenders they belong to.
    QList<Tender> tendersFor(const User& user, const QDateTime& now);
    bool isMember(const QString& tenderId, const QString& userId);

    // Records a package; a bidder's package of the same name replaces the earlier record.
    bool recordPackage(const Package& package);
    QList<Package> packages(const QString& tenderId);
    std::optional<Package> package(const QString& tenderId, const QString& name);

    bool addReceipt(const QString& userId, const QString& tenderId, const QString& file, const QDateTime& time);
    bool addInfo(const QString& userId, const QString& tenderRef, const QByteArray& info, const QDateTime& time);
    bool addEvent(const QString& userId, const Event& event);
    // The user's events for one tender, or for all when tenderId is empty; oldest first.
    QList<Event> events(const QString& userId, const QString& tenderId);

private:
    bool exec(const char* sql);
    sqlite3* m_db = nullptr;
    std::recursive_mutex m_lock;
};
