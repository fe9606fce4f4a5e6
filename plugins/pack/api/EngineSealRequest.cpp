/*
 * Builds a sealing engine for one request. The package's folder is created, the public key is set
 * and must succeed, each category is added in order with its name passed twice, and the absolute
 * output path is set. Any failure returns null, with its text in *refusal and no engine.
 */
#include "EngineSealRequest.h"

#include "DuvezAPI.h"
#include "DuvezCode.h"

#include <QDir>
#include <QFileInfo>

namespace EngineSealRequest {

std::unique_ptr<DuvezAPI> build(
    const QString& publicKey, const QVector<Category>& categories, const QString& packagePath, QString* refusal)
{
    const QFileInfo target(packagePath);
    if (!QDir().mkpath(target.absolutePath())) {
        *refusal = QStringLiteral("Gagal membuat direktori.");
        return nullptr;
    }
    auto engine = std::make_unique<DuvezAPI>(DuvezAPI::Sealing);
    if (engine->setKey(publicKey) != DuvezCode::DuvezAPI_SUKSES) {
        *refusal = QStringLiteral("Gagal kunci publik tidak valid.");
        return nullptr;
    }
    for (const Category& category : categories)
        engine->addCategory(category.name, category.name, category.paths);
    engine->setOutputFile(target.absoluteFilePath());
    return engine;
}

} // namespace EngineSealRequest
