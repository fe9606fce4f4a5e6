#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class DuvezAPI;

// One sealing request as the pack plugin and quelto-pack both make it: the package's folder
// exists, the public key is checked, the categories go in in order, the package is named.
namespace EngineSealRequest {

struct Category {
    QString name;
    QStringList paths;
};

// The engine ready to run, or null with *refusal holding the text the bidder sees.
std::unique_ptr<DuvezAPI> build(
    const QString& publicKey, const QVector<Category>& categories, const QString& packagePath, QString* refusal);

} // namespace EngineSealRequest
