#pragma once

#include <QByteArray>

// Padding schemes of the modes: 0 none, 1 PKCS #7, 2 ISO/IEC 7816-4 bit padding.
namespace SkemaPadding {
enum : int { Tanpa = 0, Pkcs7 = 1, Iso7816 = 2 };
}

// Extends data in place to a whole number of blocks of `blok` bytes; returns a status code.
int tambahPadding(QByteArray& data, int blok, int skema);
// Removes the padding in place; returns 5 when it is malformed (data then stays as it was).
int buangPadding(QByteArray& data, int blok, int skema);
