#pragma once

#include "CoreLogging.h"
#include "PackInterface.h"
#include "Settings.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QString>
#include <QVariantMap>

// What sealing, opening and the package check share about package files.
namespace PackageFiles {

// The first five bytes of a package of the older writer (02 03 "AMD"); the file check
// accepts our own writer's magic (02 03 "QLT") as well.
constexpr char kLegacyMagicHex[] = "0203414d44";

// The answer to a request whose owner, tender, envelope or bidder name cannot be one
// folder or file name of ours.
inline QString invalidNameText()
{
    return QCoreApplication::translate("Core", "Identifier is not valid");
}

// The pack plugin, loaded on first use by the seal and the open queue; null when it
// cannot be loaded.
inline PackInterface* loadPackPlugin()
{
    auto* plugin = qobject_cast<PackInterface*>(Utils::loadPlugin(PluginKind::Pack));
    if (!plugin)
        qCWarning(lcCore) << "Core: the pack plugin cannot be loaded";
    return plugin;
}

// The request as the pack plugin gets it: with the threads the sealing engine may use
// ("threads", 0 for every core of the machine), from the setting QUELTO_PACK_THREADS.
inline QVariantMap forPlugin(QVariantMap request)
{
    request.insert(QStringLiteral("threads"), qMax(0, Settings::packThreads()));
    return request;
}

} // namespace PackageFiles
