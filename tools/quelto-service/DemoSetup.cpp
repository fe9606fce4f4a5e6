/*
 * Builds the demo in a fresh data folder. It first runs the external "quelto-pack keygen" once for
 * each of the two demo tenders. It then stores the two demo users with hashed random tokens, and
 * the two tenders with the committee user as a member of each. Last, it writes the plain tokens to
 * an owner-only JSON file, which users() reads back for the demo route.
 */
#include "DemoSetup.h"

#include "ServiceContext.h"
#include "ServiceStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>

namespace {

struct DemoUser {
    const char* id;
    const char* name;
    const char* role;
};

const DemoUser kUsers[] = { { "peserta-demo", "CV Maju Bersama (peserta demo)", "peserta" },
    { "panitia-demo", "Panitia Pengadaan Demo", "panitia" } };

struct DemoTender {
    const char* id;
    const char* name;
};

const DemoTender kTenders[]
    = { { "T-2026-001", "Pengadaan Laptop untuk Sekolah Dasar" }, { "T-2026-002", "Pembangunan Jalan Desa Sukamaju" } };

} // namespace

bool DemoSetup::makeKeys(const DataFolder& folder, const QString& queltoPack, const QString& tenderId, QString* error)
{
    QProcess keygen;
    // Merging stdout and stderr lets a single readAll bring whatever keygen printed into the error
    // text.
    keygen.setProcessChannelMode(QProcess::MergedChannels);
    keygen.start(queltoPack,
        { QStringLiteral("keygen"), QStringLiteral("--quiet"), QStringLiteral("--public-out"),
            folder.keyPath(tenderId, QStringLiteral("public")), QStringLiteral("--private-out"),
            folder.keyPath(tenderId, QStringLiteral("private")) });
    // Waits up to two minutes; a timeout, a crash and a non-zero exit code all count as failure.
    if (!keygen.waitForFinished(120000) || keygen.exitStatus() != QProcess::NormalExit || keygen.exitCode() != 0) {
        *error
            = QStringLiteral("\"%1 keygen\" failed for tender %2: %3")
                  .arg(queltoPack, tenderId,
                      keygen.error() == QProcess::FailedToStart ? QStringLiteral("it cannot be started")
                                                                : QString::fromLocal8Bit(keygen.readAll()).trimmed());
        return false;
    }
    return true;
}

bool DemoSetup::create(ServiceStore& store, const DataFolder& folder, const QString& queltoPack, QString* error)
{
    // The keys first: a failing quelto-pack leaves the store empty, so the next start tries again.
    for (const DemoTender& demo : kTenders) {
        // makeKeys fills *error, so the loop stops at the first tender whose keys fail.
        if (!makeKeys(folder, queltoPack, QString::fromUtf8(demo.id), error))
            return false;
    }
    QJsonArray users;
    for (const DemoUser& demo : kUsers) {
        // Only the token's hash goes into the store; the plain token exists only in the JSON array
        // written below.
        const QString token = ServiceContext::newToken();
        const ServiceStore::User user { QString::fromUtf8(demo.id), QString::fromUtf8(demo.name),
            QString::fromUtf8(demo.role) };
        if (!store.addUser(user, ServiceContext::tokenHash(token))) {
            *error = QStringLiteral("the demo user %1 cannot be stored").arg(user.id);
            return false;
        }
        users.append(QJsonObject { { QStringLiteral("id"), user.id }, { QStringLiteral("name"), user.name },
            { QStringLiteral("role"), user.role }, { QStringLiteral("token"), token } });
    }
    int number = 0;
    for (const DemoTender& demo : kTenders) {
        ServiceStore::Tender tender;
        tender.id = QString::fromUtf8(demo.id);
        // Numbers follow the array order: T-2026-001 gets 1 and T-2026-002 gets 2.
        tender.number = ++number;
        tender.name = QString::fromUtf8(demo.name);
        // Each demo tender stays open for 90 days from the moment the demo is created.
        tender.closesAt = QDateTime::currentDateTimeUtc().addDays(90);
        tender.envelopes = QStringList { QStringLiteral("administrasi-teknis"), QStringLiteral("harga") };
        if (!store.addTender(tender) || !store.addMember(tender.id, QStringLiteral("panitia-demo"))) {
            *error = QStringLiteral("the demo tender %1 cannot be stored").arg(tender.id);
            return false;
        }
    }
    QSaveFile file(folder.demoUsersPath());
    const QByteArray text = QJsonDocument(users).toJson();
    // QSaveFile writes to a temporary file and only commit() puts it in place, so a failed write
    // leaves no half-written token list. The owner-only permission is set before any token is
    // written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("the demo's users cannot be written to %1").arg(folder.demoUsersPath());
        return false;
    }
    return true;
}

std::optional<QJsonArray> DemoSetup::users(const DataFolder& folder, QString* error)
{
    QFile file(folder.demoUsersPath());
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("This data folder holds no demo.");
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // A file that cannot be parsed, or that is not an array, is refused rather than returned as an
    // empty list.
    if (!document.isArray()) {
        *error = QStringLiteral("The demo's list of users cannot be read.");
        return std::nullopt;
    }
    return document.array();
}
