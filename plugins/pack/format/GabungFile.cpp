#include "GabungFile.h"

#include "GabungFileFormat.h"
#include "PackResult.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QQueue>
#include <QSet>
#include <QVector>
#include <QtEndian>

#include <dirent.h>

using namespace GabungFileFormat;

namespace {

// ---------------------------------------------------------------- merging

struct Antrian {
    QString path;
    quint32 induk;
    // Real locations of the folders above this entry, so a link back up the tree ends there.
    QStringList leluhur;
};

QByteArray namaTersimpan(const QFileInfo& info)
{
    // A backslash is a folder separator where packages are opened on other systems, and the
    // split refuses such a name as damage: the document would never come out again.
    const QByteArray nama = info.fileName().toLatin1().replace('\\', '_');
    if (info.isDir())
        return nama.left(kPanjangNama - 1) + kPenandaFolder;
    return nama.left(kPanjangNama);
}

QByteArray buatHeader(quint32 nomor, quint32 induk, const QByteArray& nama, quint64 ukuran)
{
    uchar h[kPanjangHeader] = {};
    qToLittleEndian<quint32>(nomor, h + kOffsetNomor);
    qToLittleEndian<quint32>(induk, h + kOffsetInduk);
    std::copy(nama.cbegin(), nama.cend(), h + kOffsetNama);
    qToLittleEndian<quint64>(ukuran, h + kOffsetUkuran);
    qToLittleEndian<quint16>(qChecksum(reinterpret_cast<const char*>(h), kOffsetCrc), h + kOffsetCrc);
    return QByteArray(reinterpret_cast<const char*>(h), kPanjangHeader);
}

class PenulisGabung {
public:
    PenulisGabung(QFile& wadah, QFile* daftar)
        : m_wadah(wadah)
        , m_daftar(daftar)
        , m_digest(QCryptographicHash::Md5)
    {
    }

    bool tulis(const QByteArray& data)
    {
        m_digest.addData(data);
        return m_wadah.write(data) == data.size();
    }

    // Writes one entry; on failure the code is a HasilGabung value.
    PackResult tulisEntri(const QFileInfo& info, quint32 nomor, quint32 induk)
    {
        const QByteArray nama = namaTersimpan(info);
        const bool folder = info.isDir();
        const qint64 ukuran = folder ? 0 : info.size();
        if (!tulis(buatHeader(nomor, induk, nama, quint64(ukuran))))
            return tidakTertulis(m_wadah.fileName());
        QByteArray digest(kPanjangDigest, '\0');
        if (!folder) {
            const PackResult salin = salinIsi(info.absoluteFilePath(), ukuran, &digest);
            if (!salin)
                return salin;
            if (m_daftar
                && m_daftar->write(nama + ':' + QByteArray::number(ukuran, 16) + ':' + digest.toHex() + ";\n") < 0)
                return tidakTertulis(m_daftar->fileName());
        }
        if (!tulis(digest + kPenutupEntri))
            return tidakTertulis(m_wadah.fileName());
        return PackResult::success();
    }

    QByteArray digest() const { return m_digest.result(); }

private:
    static PackResult tidakTertulis(const QString& berkas)
    {
        return PackResult::fileFailure(HasilGabung::GagalTulis, QStringLiteral("cannot write"), berkas);
    }
    static PackResult tidakTerbaca(const QString& berkas)
    {
        return PackResult::readFailure(HasilGabung::GagalBaca, QStringLiteral("cannot read"), berkas);
    }

    // The size is already in the header, so the copy must deliver exactly that many bytes.
    PackResult salinIsi(const QString& path, qint64 ukuran, QByteArray* digest)
    {
        QFile berkas(path);
        if (!berkas.open(QIODevice::ReadOnly))
            return tidakTerbaca(path);
        QCryptographicHash md5(QCryptographicHash::Md5);
        char potongan[kPotonganGabung];
        qint64 tersalin = 0;
        while (tersalin < ukuran) {
            const qint64 n = berkas.read(potongan, qMin<qint64>(kPotonganGabung, ukuran - tersalin));
            if (n <= 0)
                return tidakTerbaca(path);
            const QByteArray data = QByteArray::fromRawData(potongan, int(n));
            md5.addData(data);
            if (!tulis(data))
                return tidakTertulis(m_wadah.fileName());
            tersalin += n;
        }
        *digest = md5.result();
        return PackResult::success();
    }

    QFile& m_wadah;
    QFile* m_daftar;
    QCryptographicHash m_digest;
};

// A folder that cannot be listed must not go into the container as an empty one: its
// documents would be missing from the offer without a word.
bool dapatDidaftar(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

QFileInfoList anakFolder(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

// ---------------------------------------------------------------- splitting

struct EntriTerbaca {
    QString path; // absolute
    bool folder;
};

class PembacaGabung {
public:
    PembacaGabung(QFile& wadah, const QString& folderEkstraksi)
        : m_wadah(wadah)
        , m_digest(QCryptographicHash::Md5)
        , m_batasEntri(wadah.size() - kPanjangEkor)
    {
        m_tabel.append({ folderEkstraksi, true });
        m_dipakai.insert(folderEkstraksi);
    }

    PackResult jalankan();

private:
    bool baca(char* data, qint64 n)
    {
        if (m_wadah.read(data, n) != n)
            return false;
        m_digest.addData(data, int(n));
        m_posisi += n;
        return true;
    }

    static PackResult rusak(const QString& apa)
    {
        return PackResult::failure(HasilGabung::KontainerRusak, QStringLiteral("damaged container: ") + apa,
            PackResult::Cause::DamagedPackage);
    }
    static PackResult tidakTertulis(const QString& path)
    {
        return PackResult::fileFailure(HasilGabung::GagalTulis, QStringLiteral("cannot write"), path);
    }

    PackResult periksaKepalaEkor();
    PackResult bacaEntri();
    PackResult tulisBerkas(const QString& path, qint64 ukuran, QByteArray* digest);
    QString jalurUnik(const QString& induk, const QString& nama, bool folder);

    QFile& m_wadah;
    QCryptographicHash m_digest;
    QVector<EntriTerbaca> m_tabel;
    // Paths handed out in this split, and the next number to try for a name met again.
    QSet<QString> m_dipakai;
    QHash<QString, int> m_nomorBerikut;
    qint64 m_posisi = 0;
    const qint64 m_batasEntri;
};

PackResult PembacaGabung::periksaKepalaEkor()
{
    if (m_wadah.size() < kPanjangKosong)
        return rusak(QStringLiteral("shorter than head and tail"));
    char kepala[kPanjangKepala];
    if (!baca(kepala, kPanjangKepala))
        return rusak(QStringLiteral("head unreadable"));
    const quint16 versi = qFromLittleEndian<quint16>(kepala + kPanjangMagic);
    if (QByteArray(kepala, kPanjangMagic) != kMagic || versi != kVersi || kepala[7] != kPemisah)
        return rusak(QStringLiteral("head"));
    return PackResult::success();
}

PackResult PembacaGabung::jalankan()
{
    PackResult hasil = periksaKepalaEkor();
    while (hasil && m_posisi < m_batasEntri)
        hasil = bacaEntri();
    if (!hasil)
        return hasil;
    const QByteArray digest = m_digest.result();
    QByteArray ekor(kPanjangEkor, '\0');
    if (m_wadah.read(ekor.data(), kPanjangEkor) != kPanjangEkor)
        return rusak(QStringLiteral("tail unreadable"));
    if (ekor.at(0) != kPemisah || !ekor.endsWith(kMagic))
        return rusak(QStringLiteral("tail"));
    if (ekor.mid(1, kPanjangDigest) != digest)
        return PackResult::failure(HasilGabung::DigestSalah, QStringLiteral("container digest does not match"),
            PackResult::Cause::DamagedPackage);
    return PackResult::success();
}

PackResult PembacaGabung::bacaEntri()
{
    if (m_batasEntri - m_posisi < kPanjangHeader + kPanjangTrailer)
        return rusak(QStringLiteral("short entry header"));
    char h[kPanjangHeader];
    if (!baca(h, kPanjangHeader))
        return rusak(QStringLiteral("entry header unreadable"));
    if (qChecksum(h, kOffsetCrc) != qFromLittleEndian<quint16>(h + kOffsetCrc))
        return rusak(QStringLiteral("entry header checksum"));

    const quint32 induk = qFromLittleEndian<quint32>(h + kOffsetInduk);
    if (induk >= quint32(m_tabel.size()) || !m_tabel.at(int(induk)).folder)
        return rusak(QStringLiteral("entry parent"));
    QByteArray nama(h + kOffsetNama, kPanjangNama);
    nama.truncate(nama.indexOf('\0') < 0 ? kPanjangNama : nama.indexOf('\0'));
    const bool folder = nama.endsWith(kPenandaFolder);
    if (folder)
        nama.chop(1);
    // A name is only ever one component below its folder.
    if (nama.isEmpty() || nama == "." || nama == ".." || nama.contains('/') || nama.contains('\\'))
        return rusak(QStringLiteral("entry name"));
    const quint64 ukuran = qFromLittleEndian<quint64>(h + kOffsetUkuran);
    const qint64 sisa = m_batasEntri - m_posisi - kPanjangTrailer;
    if ((folder && ukuran != 0) || ukuran > quint64(sisa))
        return rusak(QStringLiteral("entry size"));

    const QString path = jalurUnik(m_tabel.at(int(induk)).path, QString::fromLatin1(nama), folder);
    // Never follow a link that happens to sit where an entry goes: replace it.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return PackResult::fileFailure(HasilGabung::GagalTulis, QStringLiteral("cannot replace link"), path);
    QByteArray digest(kPanjangDigest, '\0');
    if (folder) {
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path))
            return PackResult::fileFailure(HasilGabung::GagalTulis, QStringLiteral("cannot make folder"), path);
    } else {
        const PackResult tertulis = tulisBerkas(path, qint64(ukuran), &digest);
        if (!tertulis)
            return tertulis;
    }
    char trailer[kPanjangTrailer];
    if (!baca(trailer, kPanjangTrailer) || trailer[kPanjangDigest] != kPenutupEntri)
        return rusak(QStringLiteral("entry trailer"));
    if (QByteArray(trailer, kPanjangDigest) != digest)
        return PackResult::failure(HasilGabung::DigestSalah, QStringLiteral("digest does not match for ") + path,
            PackResult::Cause::DamagedPackage);
    m_tabel.append({ path, folder });
    return PackResult::success();
}

// Two entries of one folder may carry the same stored name: one name in two folders, long names
// cut to the same 100 bytes, characters outside Latin-1 that all became "?". Each entry gets a
// path of its own ("name (2).pdf"), so no document replaces another one of the same container.
QString PembacaGabung::jalurUnik(const QString& induk, const QString& nama, bool folder)
{
    const QString path = induk + QLatin1Char('/') + nama;
    QString hasil = path;
    if (m_dipakai.contains(path)) {
        const int titik = folder ? -1 : nama.lastIndexOf(QLatin1Char('.'));
        const QString dasar = induk + QLatin1Char('/') + (titik > 0 ? nama.left(titik) : nama);
        const QString akhiran = titik > 0 ? nama.mid(titik) : QString();
        int n = m_nomorBerikut.value(path, 2);
        do
            hasil = dasar + QStringLiteral(" (%1)").arg(n++) + akhiran;
        while (m_dipakai.contains(hasil));
        m_nomorBerikut.insert(path, n);
    }
    m_dipakai.insert(hasil);
    return hasil;
}

PackResult PembacaGabung::tulisBerkas(const QString& path, qint64 ukuran, QByteArray* digest)
{
    QFile berkas(path);
    if (!berkas.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return tidakTertulis(path);
    QCryptographicHash md5(QCryptographicHash::Md5);
    char potongan[kPotonganPisah];
    for (qint64 sisa = ukuran; sisa > 0;) {
        const qint64 n = qMin<qint64>(kPotonganPisah, sisa);
        if (!baca(potongan, n))
            return rusak(QStringLiteral("short entry data"));
        md5.addData(potongan, int(n));
        if (berkas.write(potongan, n) != n)
            return tidakTertulis(path);
        sisa -= n;
    }
    if (!berkas.flush())
        return tidakTertulis(path);
    *digest = md5.result();
    return PackResult::success();
}

} // namespace

GabungFile::GabungFile(QObject* parent)
    : QObject(parent)
{
}

PackResult GabungFile::selesai(const PackResult& hasil)
{
    m_pesan = hasil.reason();
    return hasil;
}

PackResult GabungFile::mergeFile(const QStringList& files, const QString& containerPath, const QString& listFilePath)
{
    berkasMasukan = files;
    berkasKeluaran = containerPath;
    berkasDaftar = listFilePath;
    m_pesan.clear();

    QFile wadah(containerPath);
    if (!wadah.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return selesai(PackResult::fileFailure(HasilGabung::GagalTulis, QStringLiteral("cannot write"), containerPath));
    QFile daftar(listFilePath);
    const bool pakaiDaftar = !listFilePath.isEmpty();
    if (pakaiDaftar && (!daftar.open(QIODevice::WriteOnly | QIODevice::Truncate) || daftar.write("File Input:\n") < 0))
        return selesai(PackResult::fileFailure(HasilGabung::GagalTulis, QStringLiteral("cannot write"), listFilePath));

    PenulisGabung penulis(wadah, pakaiDaftar ? &daftar : nullptr);
    QByteArray kepala(kMagic, kPanjangMagic);
    kepala += char(kVersi & 0xFF);
    kepala += char(kVersi >> 8);
    kepala += kPemisah;
    if (!penulis.tulis(kepala))
        return selesai(PackResult::fileFailure(HasilGabung::GagalTulis, QStringLiteral("cannot write"), containerPath));

    QQueue<Antrian> antrian;
    for (const QString& f : files)
        antrian.enqueue({ f, 0, {} });
    quint32 nomor = 0;
    int dikenal = antrian.size();
    while (!antrian.isEmpty()) {
        const Antrian a = antrian.dequeue();
        const QFileInfo info(a.path);
        if (!info.exists())
            return selesai(PackResult::readFailure(HasilGabung::GagalBaca, QStringLiteral("cannot read"), a.path));
        ++nomor;
        emit progressCompress(qMin<int>(int(nomor), dikenal), dikenal);
        const PackResult entri = penulis.tulisEntri(info, nomor, a.induk);
        if (!entri)
            return selesai(entri);
        if (info.isDir() && !a.leluhur.contains(info.canonicalFilePath())) {
            if (!dapatDidaftar(info.absoluteFilePath()))
                return selesai(PackResult::readFailure(
                    HasilGabung::GagalBaca, QStringLiteral("cannot list"), info.absoluteFilePath()));
            const QStringList leluhur = a.leluhur + QStringList { info.canonicalFilePath() };
            for (const QFileInfo& anak : anakFolder(info.absoluteFilePath())) {
                antrian.enqueue({ anak.absoluteFilePath(), nomor, leluhur });
                ++dikenal;
            }
        }
    }

    QByteArray ekor(1, kPemisah);
    ekor += penulis.digest();
    ekor += QByteArray(kMagic, kPanjangMagic);
    if (wadah.write(ekor) != ekor.size() || !wadah.flush())
        return selesai(PackResult::fileFailure(HasilGabung::GagalTulis, QStringLiteral("cannot write"), containerPath));
    if (pakaiDaftar && !daftar.flush())
        return selesai(PackResult::fileFailure(HasilGabung::GagalTulis, QStringLiteral("cannot write"), listFilePath));
    return PackResult::success();
}

PackResult GabungFile::demergeFile(const QString& containerPath, const QString& outputFolder, const QString& suffix)
{
    berkasKeluaran = outputFolder;
    akhiran = suffix;
    m_pesan.clear();
    m_folderEkstraksi.clear();
    if (!QFileInfo(outputFolder).isDir())
        return selesai(
            PackResult::failure(HasilGabung::FolderKeluaranTidakAda, QStringLiteral("no folder ") + outputFolder));

    const QString folder
        = QDir(outputFolder).absolutePath() + QLatin1Char('/') + QFileInfo(containerPath).completeBaseName() + suffix;
    if (!QDir().mkpath(folder))
        return selesai(
            PackResult::fileFailure(HasilGabung::GagalBuatFolder, QStringLiteral("cannot make folder"), folder));
    m_folderEkstraksi = folder;

    QFile wadah(containerPath);
    if (!wadah.open(QIODevice::ReadOnly))
        return selesai(PackResult::readFailure(HasilGabung::GagalBaca, QStringLiteral("cannot read"), containerPath));
    PembacaGabung pembaca(wadah, folder);
    return selesai(pembaca.jalankan());
}
