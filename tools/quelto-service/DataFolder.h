#pragma once

#include <QString>

// The service's data folder: the database, the packages received (one folder per tender),
// the tenders' key texts and the receipt texts kept for the bidders. Every path handed out
// here is built from names the service chose or checked itself, never from a request alone.
class DataFolder {
public:
    explicit DataFolder(const QString& root);

    // Creates the folders, readable by their owner only; *error says what failed.
    bool prepare(QString* error) const;

    QString root() const { return m_root; }
    QString databasePath() const;
    QString demoUsersPath() const;
    QString keyPath(const QString& tenderId, const QString& kind) const; // kind: "public" or "private"
    QString packageFolder(const QString& tenderId) const;
    QString packagePath(const QString& tenderId, const QString& name) const;
    QString receiptFolder(const QString& userId) const;

    // A file name as the service keeps it: letters, digits and . _ - { } stay, every other
    // character becomes "_"; "" when nothing usable is left or the name would be hidden.
    static QString safeName(const QString& name);

private:
    QString m_root;
};
