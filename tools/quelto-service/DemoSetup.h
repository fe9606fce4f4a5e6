#pragma once

#include "DataFolder.h"

#include <QJsonArray>
#include <QString>

#include <optional>

class ServiceStore;

// The demo a fresh data folder gets with --demo: two open tenders, the bidder "peserta-demo"
// and the committee member "panitia-demo" (member of both), each with a fresh random token,
// and each tender's key pair made by "quelto-pack keygen".
class DemoSetup {
public:
    // Creates the demo in an empty store; *error says what failed.
    static bool create(ServiceStore& store, const DataFolder& folder, const QString& queltoPack, QString* error);
    // The demo's users with their tokens, as kept in the data folder (readable by its owner
    // only) for scripts/run and for switching users in the demo.
    static std::optional<QJsonArray> users(const DataFolder& folder, QString* error);

private:
    static bool makeKeys(const DataFolder& folder, const QString& queltoPack, const QString& tenderId, QString* error);
};
