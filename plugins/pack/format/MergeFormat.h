#pragma once

#include <QtGlobal>

// Layout of the merge container (".gbg"). All integers are little-endian.
//
//   head   "#GBG#" | version (2 bytes) | "#"
//   entry  reserved (1) | number (4) | parent number (4) | name (100, zero-filled) |
//          size (8) | CRC-16/X.25 of the 117 bytes before it (2) | data (size) |
//          MD5 of the data, zeros for a folder (16) | 0x01
//   tail   "#" | MD5 of everything before this "#" (16) | "#GBG#"
namespace MergeFormat {

constexpr char kMagic[] = "#GBG#";
constexpr int kMagicSize = 5;
constexpr quint16 kVersion = 3;
constexpr char kSeparator = '#';

constexpr int kHeadSize = 8;
constexpr int kTailSize = 22;
constexpr int kEmptySize = kHeadSize + kTailSize;

constexpr int kNumberOffset = 1;
constexpr int kParentOffset = 5;
constexpr int kNameOffset = 9;
constexpr int kNameSize = 100;
constexpr int kSizeOffset = 109;
constexpr int kCrcOffset = 117;
constexpr int kHeaderSize = 119;

constexpr int kDigestSize = 16;
constexpr char kEntryTerminator = 0x01;
constexpr int kTrailerSize = kDigestSize + 1;

// Pieces in which file data is copied into and out of a container.
constexpr int kMergePiece = 512;
constexpr int kSplitPiece = 1024;

constexpr char kFolderMarker = '/';

} // namespace MergeFormat

// Results of GabungFile::mergeFile and GabungFile::demergeFile.
namespace MergeCode {
enum : int {
    Success = 0,
    NoOutputFolder = -1, // the output folder of a split is not an existing folder
    CannotMakeFolder = -2, // the extraction folder could not be made
    DamagedContainer = -3, // bad head or tail, header checksum, short data, unusable name
    DigestMismatch = -4, // an entry's or the container's MD5 does not match
    ReadFailed = -5, // an input file could not be read completely
    WriteFailed = -6, // the container or an extracted file could not be written
};
}
