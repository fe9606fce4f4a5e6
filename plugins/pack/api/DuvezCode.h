#pragma once

#include <QString>

// Result codes of a sealing or opening request and the texts the bidder sees for them.
namespace DuvezCode {

enum Code {
    DuvezAPI_SUKSES = 0,
    KeyInvalid = 1,
    KeyWrapFailed = 2,
    KeyUnwrapFailed = 3,
    KeyGenerationFailed = 4,
    SystemFailure = 5,
    PackageFailed = 6,
    FolderMissing = 7,
    NotAFolder = 8,
    FolderNotEmpty = 9,
    FileExists = 10,
    CategoryFailed = 11,
};

// The "errorMessage" text for a code; empty for success.
QString message(int code);

} // namespace DuvezCode
