/*
 * Maps a result code to the text the bidder sees for it, empty for success.
 */
#include "KodeDuvez.h"

namespace KodeDuvez {

QString pesan(int kode)
{
    switch (kode) {
    case DuvezAPI_SUKSES:
        return QString();
    case KunciTidakSesuai:
        return QStringLiteral("Kunci yang digunakan tidak sesuai.");
    case GagalBungkusKunci:
        return QStringLiteral("Terjadi kegagalan pada penyandian kunci yang digunakan.");
    case GagalBukaKunci:
        return QStringLiteral("Terjadi kegagalan pada pembukaan kunci yang digunakan.");
    case GagalBangkitKunci:
        return QStringLiteral("Terjadi kegagalan pada pembangkitan kunci yang digunakan.");
    case GagalPaketRHS:
        return QStringLiteral("Terjadi kegagalan pada pemrosesan file RHS.");
    case FolderTidakAda:
        return QStringLiteral("Folder output tidak ada.");
    case BukanDirektori:
        return QStringLiteral("Folder output bukan sebuah direktori.");
    case FolderTidakKosong:
        return QStringLiteral("Folder output tidak kosong.");
    case FileSudahAda:
        return QStringLiteral("File output sudah ada.");
    // Codes without a case get this general text, GagalSistem and GagalSandiKategori among them,
    // and so does any other integer.
    default:
        return QStringLiteral("Terjadi kegagalan pada sistem yang belum teridentifikasi.");
    }
}

} // namespace KodeDuvez
