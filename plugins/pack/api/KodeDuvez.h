#pragma once

#include <QString>

// Result codes of a sealing or opening request and the texts the bidder sees for them.
namespace KodeDuvez {

enum Kode {
    DuvezAPI_SUKSES = 0,
    KunciTidakSesuai = 1,
    GagalBungkusKunci = 2,
    GagalBukaKunci = 3,
    GagalBangkitKunci = 4,
    GagalSistem = 5,
    GagalPaketRHS = 6,
    FolderTidakAda = 7,
    BukanDirektori = 8,
    FolderTidakKosong = 9,
    FileSudahAda = 10,
    GagalSandiKategori = 11,
};

// The "errorMessage" text for a code; empty for success.
QString pesan(int kode);

} // namespace KodeDuvez
