/*
 * Adds and removes the padding used by akhirTutupUmum() and akhirBukaUmum(), selected by a
 * SkemaPadding value. For PKCS #7 and ISO 7816 the adding side appends 1 to blok bytes, a whole
 * block when the data is already aligned. Scheme Tanpa only checks alignment, and an unknown
 * scheme gives NotSupported.
 */
#include "Padding.h"

#include "CipherStatus.h"

int tambahPadding(QByteArray& data, int blok, int skema)
{
    switch (skema) {
    case SkemaPadding::Tanpa:
        return data.size() % blok == 0 ? CipherStatus::Success : CipherStatus::BadPadding;
    case SkemaPadding::Pkcs7: {
        // n is between 1 and blok. With blok 16, 16 bytes get sixteen bytes of 16, and 17 bytes
        // get fifteen bytes of 15.
        const int n = blok - data.size() % blok;
        data.append(QByteArray(n, char(n)));
        return CipherStatus::Success;
    }
    case SkemaPadding::Iso7816: {
        const int n = blok - data.size() % blok;
        // The 0x80 marker counts as one of the n bytes, so n-1 zeros follow it.
        data.append(char(0x80));
        data.append(QByteArray(n - 1, '\0'));
        return CipherStatus::Success;
    }
    default:
        return CipherStatus::NotSupported;
    }
}

namespace {

int buangPkcs7(QByteArray& data, int blok)
{
    if (data.isEmpty())
        return CipherStatus::BadPadding;
    const int v = quint8(data.at(data.size() - 1));
    if (v > blok)
        return CipherStatus::BadPadding;
    int deret = 0;
    // Counts up to v trailing bytes equal to v. For v = 5, ...05 05 05 05 05 passes and ...04 05
    // 05 05 05 fails.
    for (int i = data.size() - 1; i >= 0 && deret < v && quint8(data.at(i)) == v; --i)
        ++deret;
    if (deret != v)
        return CipherStatus::BadPadding;
    data.chop(v);
    return CipherStatus::Success;
}

int buangIso7816(QByteArray& data, int blok)
{
    // Zero bytes back to the 0x80 marker, looking at no more than one block in all.
    for (int i = data.size() - 1, diperiksa = 0; i >= 0 && diperiksa < blok; --i, ++diperiksa) {
        if (data.at(i) == '\0')
            continue;
        if (quint8(data.at(i)) != 0x80)
            return CipherStatus::BadPadding;
        // Removes the marker and the zeros after it.
        data.truncate(i);
        return CipherStatus::Success;
    }
    return CipherStatus::BadPadding;
}

} // namespace

int buangPadding(QByteArray& data, int blok, int skema)
{
    switch (skema) {
    case SkemaPadding::Tanpa:
        return data.size() % blok == 0 ? CipherStatus::Success : CipherStatus::BadPadding;
    case SkemaPadding::Pkcs7:
        return buangPkcs7(data, blok);
    case SkemaPadding::Iso7816:
        return buangIso7816(data, blok);
    default:
        return CipherStatus::NotSupported;
    }
}
