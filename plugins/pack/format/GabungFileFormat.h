#pragma once

#include <QtGlobal>

// Layout of the merge container (".gbg"). All integers are little-endian.
//
//   head   "#GBG#" | version (2 bytes) | "#"
//   entry  reserved (1) | number (4) | parent number (4) | name (100, zero-filled) |
//          size (8) | CRC-16/X.25 of the 117 bytes before it (2) | data (size) |
//          MD5 of the data, zeros for a folder (16) | 0x01
//   tail   "#" | MD5 of everything before this "#" (16) | "#GBG#"
namespace GabungFileFormat {

constexpr char kMagic[] = "#GBG#";
constexpr int kPanjangMagic = 5;
constexpr quint16 kVersi = 3;
constexpr char kPemisah = '#';

constexpr int kPanjangKepala = 8;
constexpr int kPanjangEkor = 22;
constexpr int kPanjangKosong = kPanjangKepala + kPanjangEkor;

constexpr int kOffsetNomor = 1;
constexpr int kOffsetInduk = 5;
constexpr int kOffsetNama = 9;
constexpr int kPanjangNama = 100;
constexpr int kOffsetUkuran = 109;
constexpr int kOffsetCrc = 117;
constexpr int kPanjangHeader = 119;

constexpr int kPanjangDigest = 16;
constexpr char kPenutupEntri = 0x01;
constexpr int kPanjangTrailer = kPanjangDigest + 1;

// Pieces in which file data is copied into and out of a container.
constexpr int kPotonganGabung = 512;
constexpr int kPotonganPisah = 1024;

constexpr char kPenandaFolder = '/';

} // namespace GabungFileFormat

// Results of GabungFile::mergeFile and GabungFile::demergeFile.
namespace HasilGabung {
enum : int {
    Sukses = 0,
    FolderKeluaranTidakAda = -1, // the output folder of a split is not an existing folder
    GagalBuatFolder = -2, // the extraction folder could not be made
    KontainerRusak = -3, // bad head or tail, header checksum, short data, unusable name
    DigestSalah = -4, // an entry's or the container's MD5 does not match
    GagalBaca = -5, // an input file could not be read completely
    GagalTulis = -6, // the container or an extracted file could not be written
};
}
