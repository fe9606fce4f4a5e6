#pragma once

#include <QtGlobal>

// Layout of a sealed package (.rhs): every tag, size and magic of the format in one place.
namespace PaketRHSFormat {

// Element tags.
constexpr quint8 TagBytes = 0;
constexpr quint8 TagInteger = 1;
constexpr quint8 TagText = 2;
constexpr quint8 TagBoolean = 3;
constexpr quint8 TagSequence = 4;
constexpr quint8 TagDataArea = 5;

// Category kinds inside the category list.
constexpr quint64 KindFile = 1;
constexpr quint64 KindText = 2;

// The kind tag every package starts with (after the bytes 02 03).
constexpr char KindTag[] = "QLT";

// Every category's data in the data area is preceded by this marker byte.
constexpr char CategoryMarker = 0x01;

// The category count is always stored with four bytes, whatever its value.
constexpr int CountBytes = 4;

// Sender data carries a certificate of exactly this size; this system writes zeros.
constexpr qint64 CertificateSize = 512;

// The package ends with a raw-bytes element holding the SHA-1 of everything before it:
// 00 14 and 20 digest bytes.
constexpr qint64 DigestSize = 20;
constexpr qint64 TrailerSize = 2 + DigestSize;

// A varint never needs more than this many bytes for the values a package holds.
constexpr int MaxVarintBytes = 10;

// Offsets and sizes are stored as 32-bit signed quantities.
constexpr qint64 MaxDataAreaSize = 0x7FFFFFFF;

// Copy piece when moving category data in and out of a package.
constexpr qint64 CopyPieceSize = 524288;

// The header is read in pieces of this size until the category list is complete.
constexpr qint64 HeaderPieceSize = 1024;

// Header elements larger than this are refused as damage rather than read into memory.
constexpr qint64 MaxHeaderSize = 64 * 1024 * 1024;

} // namespace PaketRHSFormat
