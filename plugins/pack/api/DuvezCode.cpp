/*
 * Maps each result code to the fixed text the bidder sees, with an empty string for success.
 */
#include "DuvezCode.h"

namespace DuvezCode {

QString message(int code)
{
    switch (code) {
    case DuvezAPI_SUKSES:
        return QString();
    case KeyInvalid:
        return QStringLiteral("Kunci yang digunakan tidak sesuai.");
    case KeyWrapFailed:
        return QStringLiteral("Terjadi kegagalan pada penyandian kunci yang digunakan.");
    case KeyUnwrapFailed:
        return QStringLiteral("Terjadi kegagalan pada pembukaan kunci yang digunakan.");
    case KeyGenerationFailed:
        return QStringLiteral("Terjadi kegagalan pada pembangkitan kunci yang digunakan.");
    case PackageFailed:
        return QStringLiteral("Terjadi kegagalan pada pemrosesan file RHS.");
    case FolderMissing:
        return QStringLiteral("Folder output tidak ada.");
    case NotAFolder:
        return QStringLiteral("Folder output bukan sebuah direktori.");
    case FolderNotEmpty:
        return QStringLiteral("Folder output tidak kosong.");
    case FileExists:
        return QStringLiteral("File output sudah ada.");
    // SystemFailure, CategoryFailed and any unknown number all get this general text.
    default:
        return QStringLiteral("Terjadi kegagalan pada sistem yang belum teridentifikasi.");
    }
}

} // namespace DuvezCode
