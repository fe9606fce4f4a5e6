#pragma once

#include <QCoreApplication>
#include <QString>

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

} // namespace PackageFiles
