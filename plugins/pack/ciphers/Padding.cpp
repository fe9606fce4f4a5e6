#include "Padding.h"

#include "KodeStatus.h"

int tambahPadding(QByteArray& data, int blok, int skema)
{
    switch (skema) {
    case SkemaPadding::Tanpa:
        return data.size() % blok == 0 ? KodeStatus::Sukses : KodeStatus::PaddingSalah;
    case SkemaPadding::Pkcs7: {
        const int n = blok - data.size() % blok;
        data.append(QByteArray(n, char(n)));
        return KodeStatus::Sukses;
    }
    case SkemaPadding::Iso7816: {
        const int n = blok - data.size() % blok;
        data.append(char(0x80));
        data.append(QByteArray(n - 1, '\0'));
        return KodeStatus::Sukses;
    }
    default:
        return KodeStatus::TidakDidukung;
    }
}

namespace {

int buangPkcs7(QByteArray& data, int blok)
{
    if (data.isEmpty())
        return KodeStatus::PaddingSalah;
    const int v = quint8(data.at(data.size() - 1));
    if (v > blok)
        return KodeStatus::PaddingSalah;
    int deret = 0;
    for (int i = data.size() - 1; i >= 0 && deret < v && quint8(data.at(i)) == v; --i)
        ++deret;
    if (deret != v)
        return KodeStatus::PaddingSalah;
    data.chop(v);
    return KodeStatus::Sukses;
}

int buangIso7816(QByteArray& data, int blok)
{
    // Zero bytes back to the 0x80 marker, looking at no more than one block in all.
    for (int i = data.size() - 1, diperiksa = 0; i >= 0 && diperiksa < blok; --i, ++diperiksa) {
        if (data.at(i) == '\0')
            continue;
        if (quint8(data.at(i)) != 0x80)
            return KodeStatus::PaddingSalah;
        data.truncate(i);
        return KodeStatus::Sukses;
    }
    return KodeStatus::PaddingSalah;
}

} // namespace

int buangPadding(QByteArray& data, int blok, int skema)
{
    switch (skema) {
    case SkemaPadding::Tanpa:
        return data.size() % blok == 0 ? KodeStatus::Sukses : KodeStatus::PaddingSalah;
    case SkemaPadding::Pkcs7:
        return buangPkcs7(data, blok);
    case SkemaPadding::Iso7816:
        return buangIso7816(data, blok);
    default:
        return KodeStatus::TidakDidukung;
    }
}
