#include "GabungFile.h"

#include "GabungFileFormat.h"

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

struct Antrian
{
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

class PenulisGabung
{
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

    // Writes one entry; returns a HasilGabung code and says why in *pesan.
    int tulisEntri(const QFileInfo& info, quint32 nomor, quint32 induk, QString* pesan)
    {
        const QByteArray nama = namaTersimpan(info);
        const bool folder = info.isDir();
        const qint64 ukuran = folder ? 0 : info.size();
        if (!tulis(buatHeader(nomor, induk, nama, quint64(ukuran))))
            return galat(HasilGabung::GagalTulis, pesan, m_wadah.fileName());
        QByteArray digest(kPanjangDigest, '\0');
        if (!folder) {
            const int kode = salinIsi(info.absoluteFilePath(), ukuran, &digest, pesan);
            if (kode != HasilGabung::Sukses)
                return kode;
            if (m_daftar && m_daftar->write(nama + ':' + QByteArray::number(ukuran, 16) + ':' + digest.toHex() + ";\n") < 0)
                return galat(HasilGabung::GagalTulis, pesan, m_daftar->fileName());
        }
        if (!tulis(digest + kPenutupEntri))
            return galat(HasilGabung::GagalTulis, pesan, m_wadah.fileName());
        return HasilGabung::Sukses;
    }

    QByteArray digest() const { return m_digest.result(); }

private:
    static int galat(int kode, QString* pesan, const QString& berkas)
    {
        *pesan = (kode == HasilGabung::GagalBaca ? QStringLiteral("cannot read ") : QStringLiteral("cannot write "))
            + berkas;
        return kode;
    }

    // The size is already in the header, so the copy must deliver exactly that many bytes.
    int salinIsi(const QString& path, qint64 ukuran, QByteArray* digest, QString* pesan)
    {
        QFile berkas(path);
        if (!berkas.open(QIODevice::ReadOnly))
            return galat(HasilGabung::GagalBaca, pesan, path);
        QCryptographicHash md5(QCryptographicHash::Md5);
        char potongan[kPotonganGabung];
        qint64 tersalin = 0;
        while (tersalin < ukuran) {
            const qint64 n = berkas.read(potongan, qMin<qint64>(kPotonganGabung, ukuran - tersalin));
            if (n <= 0)
                return galat(HasilGabung::GagalBaca, pesan, path);
            const QByteArray data = QByteArray::fromRawData(potongan, int(n));
            md5.addData(data);
            if (!tulis(data))
                return galat(HasilGabung::GagalTulis, pesan, m_wadah.fileName());
            tersalin += n;
        }
        *digest = md5.result();
        return HasilGabung::Sukses;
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

struct EntriTerbaca
{
    QString path; // absolute
    bool folder;
};

class PembacaGabung
{
public:
    PembacaGabung(QFile& wadah, const QString& folderEkstraksi)
        : m_wadah(wadah)
        , m_digest(QCryptographicHash::Md5)
        , m_batasEntri(wadah.size() - kPanjangEkor)
    {
        m_tabel.append({folderEkstraksi, true});
        m_dipakai.insert(folderEkstraksi);
    }

    int jalankan(QString* pesan);

private:
    bool baca(char* data, qint64 n)
    {
        if (m_wadah.read(data, n) != n)
            return false;
        m_digest.addData(data, int(n));
        m_posisi += n;
        return true;
    }

    static int rusak(QString* pesan, const QString& apa)
    {
        *pesan = QStringLiteral("damaged container: ") + apa;
        return HasilGabung::KontainerRusak;
    }

    int periksaKepalaEkor(QString* pesan);
    int bacaEntri(QString* pesan);
    int tulisBerkas(const QString& path, qint64 ukuran, QByteArray* digest, QString* pesan);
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

int PembacaGabung::periksaKepalaEkor(QString* pesan)
{
    if (m_wadah.size() < kPanjangKosong)
        return rusak(pesan, QStringLiteral("shorter than head and tail"));
    char kepala[kPanjangKepala];
    if (!baca(kepala, kPanjangKepala))
        return rusak(pesan, QStringLiteral("head unreadable"));
    const quint16 versi = qFromLittleEndian<quint16>(kepala + kPanjangMagic);
    if (QByteArray(kepala, kPanjangMagic) != kMagic || versi != kVersi || kepala[7] != kPemisah)
        return rusak(pesan, QStringLiteral("head"));
    return HasilGabung::Sukses;
}

int PembacaGabung::jalankan(QString* pesan)
{
    int kode = periksaKepalaEkor(pesan);
    while (kode == HasilGabung::Sukses && m_posisi < m_batasEntri)
        kode = bacaEntri(pesan);
    if (kode != HasilGabung::Sukses)
        return kode;
    const QByteArray digest = m_digest.result();
    QByteArray ekor(kPanjangEkor, '\0');
    if (m_wadah.read(ekor.data(), kPanjangEkor) != kPanjangEkor)
        return rusak(pesan, QStringLiteral("tail unreadable"));
    if (ekor.at(0) != kPemisah || !ekor.endsWith(kMagic))
        return rusak(pesan, QStringLiteral("tail"));
    if (ekor.mid(1, kPanjangDigest) != digest) {
        *pesan = QStringLiteral("container digest does not match");
        return HasilGabung::DigestSalah;
    }
    return HasilGabung::Sukses;
}

int PembacaGabung::bacaEntri(QString* pesan)
{
    if (m_batasEntri - m_posisi < kPanjangHeader + kPanjangTrailer)
        return rusak(pesan, QStringLiteral("short entry header"));
    char h[kPanjangHeader];
    if (!baca(h, kPanjangHeader))
        return rusak(pesan, QStringLiteral("entry header unreadable"));
    if (qChecksum(h, kOffsetCrc) != qFromLittleEndian<quint16>(h + kOffsetCrc))
        return rusak(pesan, QStringLiteral("entry header checksum"));

    const quint32 induk = qFromLittleEndian<quint32>(h + kOffsetInduk);
    if (induk >= quint32(m_tabel.size()) || !m_tabel.at(int(induk)).folder)
        return rusak(pesan, QStringLiteral("entry parent"));
    QByteArray nama(h + kOffsetNama, kPanjangNama);
    nama.truncate(nama.indexOf('\0') < 0 ? kPanjangNama : nama.indexOf('\0'));
    const bool folder = nama.endsWith(kPenandaFolder);
    if (folder)
        nama.chop(1);
    // A name is only ever one component below its folder.
    if (nama.isEmpty() || nama == "." || nama == ".." || nama.contains('/') || nama.contains('\\'))
        return rusak(pesan, QStringLiteral("entry name"));
    const quint64 ukuran = qFromLittleEndian<quint64>(h + kOffsetUkuran);
    const qint64 sisa = m_batasEntri - m_posisi - kPanjangTrailer;
    if ((folder && ukuran != 0) || ukuran > quint64(sisa))
        return rusak(pesan, QStringLiteral("entry size"));

    const QString path = jalurUnik(m_tabel.at(int(induk)).path, QString::fromLatin1(nama), folder);
    // Never follow a link that happens to sit where an entry goes: replace it.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path)) {
        *pesan = QStringLiteral("cannot replace link ") + path;
        return HasilGabung::GagalTulis;
    }
    QByteArray digest(kPanjangDigest, '\0');
    if (folder) {
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path)) {
            *pesan = QStringLiteral("cannot make folder ") + path;
            return HasilGabung::GagalTulis;
        }
    } else {
        const int kode = tulisBerkas(path, qint64(ukuran), &digest, pesan);
        if (kode != HasilGabung::Sukses)
            return kode;
    }
    char trailer[kPanjangTrailer];
    if (!baca(trailer, kPanjangTrailer) || trailer[kPanjangDigest] != kPenutupEntri)
        return rusak(pesan, QStringLiteral("entry trailer"));
    if (QByteArray(trailer, kPanjangDigest) != digest) {
        *pesan = QStringLiteral("digest does not match for ") + path;
        return HasilGabung::DigestSalah;
    }
    m_tabel.append({path, folder});
    return HasilGabung::Sukses;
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

int PembacaGabung::tulisBerkas(const QString& path, qint64 ukuran, QByteArray* digest, QString* pesan)
{
    QFile berkas(path);
    if (!berkas.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *pesan = QStringLiteral("cannot write ") + path;
        return HasilGabung::GagalTulis;
    }
    QCryptographicHash md5(QCryptographicHash::Md5);
    char potongan[kPotonganPisah];
    for (qint64 sisa = ukuran; sisa > 0;) {
        const qint64 n = qMin<qint64>(kPotonganPisah, sisa);
        if (!baca(potongan, n))
            return rusak(pesan, QStringLiteral("short entry data"));
        md5.addData(potongan, int(n));
        if (berkas.write(potongan, n) != n) {
            *pesan = QStringLiteral("cannot write ") + path;
            return HasilGabung::GagalTulis;
        }
        sisa -= n;
    }
    if (!berkas.flush()) {
        *pesan = QStringLiteral("cannot write ") + path;
        return HasilGabung::GagalTulis;
    }
    *digest = md5.result();
    return HasilGabung::Sukses;
}

} // namespace

GabungFile::GabungFile(QObject* parent)
    : QObject(parent)
{
}

int GabungFile::gagal(int kode, const QString& pesan)
{
    m_pesan = pesan;
    return kode;
}

int GabungFile::mergeFile(const QStringList& files, const QString& containerPath, const QString& listFilePath)
{
    berkasMasukan = files;
    berkasKeluaran = containerPath;
    berkasDaftar = listFilePath;
    m_pesan.clear();

    QFile wadah(containerPath);
    if (!wadah.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return gagal(HasilGabung::GagalTulis, QStringLiteral("cannot write ") + containerPath);
    QFile daftar(listFilePath);
    const bool pakaiDaftar = !listFilePath.isEmpty();
    if (pakaiDaftar && (!daftar.open(QIODevice::WriteOnly | QIODevice::Truncate) || daftar.write("File Input:\n") < 0))
        return gagal(HasilGabung::GagalTulis, QStringLiteral("cannot write ") + listFilePath);

    PenulisGabung penulis(wadah, pakaiDaftar ? &daftar : nullptr);
    QByteArray kepala(kMagic, kPanjangMagic);
    kepala += char(kVersi & 0xFF);
    kepala += char(kVersi >> 8);
    kepala += kPemisah;
    if (!penulis.tulis(kepala))
        return gagal(HasilGabung::GagalTulis, QStringLiteral("cannot write ") + containerPath);

    QQueue<Antrian> antrian;
    for (const QString& f : files)
        antrian.enqueue({f, 0, {}});
    quint32 nomor = 0;
    int dikenal = antrian.size();
    while (!antrian.isEmpty()) {
        const Antrian a = antrian.dequeue();
        const QFileInfo info(a.path);
        if (!info.exists())
            return gagal(HasilGabung::GagalBaca, QStringLiteral("cannot read ") + a.path);
        ++nomor;
        emit progressCompress(qMin<int>(int(nomor), dikenal), dikenal);
        QString pesan;
        const int kode = penulis.tulisEntri(info, nomor, a.induk, &pesan);
        if (kode != HasilGabung::Sukses)
            return gagal(kode, pesan);
        if (info.isDir() && !a.leluhur.contains(info.canonicalFilePath())) {
            if (!dapatDidaftar(info.absoluteFilePath()))
                return gagal(HasilGabung::GagalBaca, QStringLiteral("cannot read ") + info.absoluteFilePath());
            const QStringList leluhur = a.leluhur + QStringList{info.canonicalFilePath()};
            for (const QFileInfo& anak : anakFolder(info.absoluteFilePath())) {
                antrian.enqueue({anak.absoluteFilePath(), nomor, leluhur});
                ++dikenal;
            }
        }
    }

    QByteArray ekor(1, kPemisah);
    ekor += penulis.digest();
    ekor += QByteArray(kMagic, kPanjangMagic);
    if (wadah.write(ekor) != ekor.size() || !wadah.flush())
        return gagal(HasilGabung::GagalTulis, QStringLiteral("cannot write ") + containerPath);
    if (pakaiDaftar && !daftar.flush())
        return gagal(HasilGabung::GagalTulis, QStringLiteral("cannot write ") + listFilePath);
    return HasilGabung::Sukses;
}

int GabungFile::demergeFile(const QString& containerPath, const QString& outputFolder, const QString& suffix)
{
    berkasKeluaran = outputFolder;
    akhiran = suffix;
    m_pesan.clear();
    m_folderEkstraksi.clear();
    if (!QFileInfo(outputFolder).isDir())
        return gagal(HasilGabung::FolderKeluaranTidakAda, QStringLiteral("no folder ") + outputFolder);

    const QString folder = QDir(outputFolder).absolutePath() + QLatin1Char('/') + QFileInfo(containerPath).completeBaseName() + suffix;
    if (!QDir().mkpath(folder))
        return gagal(HasilGabung::GagalBuatFolder, QStringLiteral("cannot make folder ") + folder);
    m_folderEkstraksi = folder;

    QFile wadah(containerPath);
    if (!wadah.open(QIODevice::ReadOnly))
        return gagal(HasilGabung::GagalBaca, QStringLiteral("cannot read ") + containerPath);
    PembacaGabung pembaca(wadah, folder);
    QString pesan;
    const int kode = pembaca.jalankan(&pesan);
    return kode == HasilGabung::Sukses ? kode : gagal(kode, pesan);
}
