/*
 * Builds every path the service uses under one absolute root. Tender ids, user ids and package
 * names pass through safeName, so none of them can add a folder level or hide a file.
 */
#include "DataFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

// QDir resolves a relative root against the current folder at construction, so later paths do not
// depend on the working folder.
DataFolder::DataFolder(const QString& root)
    : m_root(QDir(root).absolutePath())
{
}

bool DataFolder::prepare(QString* error) const
{
    // mkpath also succeeds for folders that already exist, so prepare can run at every start.
    const QStringList folders { m_root, m_root + QStringLiteral("/packages"), m_root + QStringLiteral("/keys"),
        m_root + QStringLiteral("/receipts") };
    for (const QString& folder : folders) {
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("cannot create the folder %1").arg(folder);
            return false;
        }
    }
    // Keys, tokens and bidders' packages: nobody but the service's own user reads them.
    QFile::setPermissions(m_root, kOwnerOnly);
    return true;
}

QString DataFolder::databasePath() const
{
    return m_root + QStringLiteral("/service.sqlite");
}

QString DataFolder::demoUsersPath() const
{
    return m_root + QStringLiteral("/demo-users.json");
}

QString DataFolder::keyPath(const QString& tenderId, const QString& kind) const
{
    return m_root + QStringLiteral("/keys/") + safeName(tenderId) + QLatin1Char('.') + kind + QStringLiteral(".txt");
}

QString DataFolder::packageFolder(const QString& tenderId) const
{
    return m_root + QStringLiteral("/packages/") + safeName(tenderId);
}

QString DataFolder::packagePath(const QString& tenderId, const QString& name) const
{
    return packageFolder(tenderId) + QLatin1Char('/') + safeName(name);
}

QString DataFolder::receiptFolder(const QString& userId) const
{
    return m_root + QStringLiteral("/receipts/") + safeName(userId);
}

QString DataFolder::safeName(const QString& name)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._{}-]"));
    QString safe = name;
    // The slash is one of the replaced characters, so a kept name never reaches outside its
    // folder.
    safe.replace(unsafe, QStringLiteral("_"));
    // Example: "../offer.zip" becomes ".._offer.zip", which starts with a dot and so gives "";
    // "offer 1.zip" becomes "offer_1.zip".
    if (safe.isEmpty() || safe.startsWith(QLatin1Char('.')) || safe.size() > 200)
        return QString();
    return safe;
}
