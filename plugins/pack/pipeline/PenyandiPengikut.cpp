/*
 * Encrypts a file that the compressor is still writing. mulai starts jalankan on a thread of its
 * own, which reads the input in 1024-byte pieces, passes each to tambahTutup and keeps the final
 * piece for akhirTutup. The compressor reports completion through penulisSelesai, which sets the
 * shared flags under m_kunci and wakes tungguData; until then the thread looks at the file size
 * every 2 ms. tunggu joins the thread and returns m_hasil, which starts as PenulisGagal. Failures
 * of its own also raise hentikanPenulis to stop the compressor.
 */
#include "PenyandiPengikut.h"

#include "ciphers/KodeStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace {

constexpr int kPotongan = 1024;
// How long to wait for the compressor before looking at the file again.
constexpr std::chrono::milliseconds kJedaTunggu(2);

} // namespace

PenyandiPengikut::PenyandiPengikut(ModeAlgoritmaBC* mode, const QString& masukan, const QString& keluaran,
    const std::atomic<int>& batal, std::atomic<int>* hentikanPenulis)
    : m_mode(mode)
    , m_masukan(masukan)
    , m_keluaran(keluaran)
    , m_batal(batal)
    , m_hentikanPenulis(hentikanPenulis)
{
}

PenyandiPengikut::~PenyandiPengikut()
{
    // Marking the writer failed makes tungguData return false, so the thread ends instead of
    // waiting for a compressor that will not report.
    if (m_thread.joinable()) {
        penulisSelesai(false);
        m_thread.join();
    }
}

void PenyandiPengikut::mulai()
{
    m_thread = std::thread([this] { jalankan(); });
}

void PenyandiPengikut::penulisSelesai(bool berhasil)
{
    {
        std::lock_guard<std::mutex> kunci(m_kunci);
        m_penulisSelesai = true;
        m_penulisBerhasil = berhasil;
    }
    m_kabar.notify_all();
}

PackResult PenyandiPengikut::tunggu()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_hasil;
}

void PenyandiPengikut::gagal(const PackResult& hasil)
{
    m_hasil = hasil;
    // The compressed data has nowhere to go: stop the compressor too.
    if (m_hentikanPenulis)
        m_hentikanPenulis->store(1);
}

// Waits until more than one piece lies beyond `posisi` or the compressor is done; gives the
// bytes available and whether the file is complete. False when the compressor failed.
bool PenyandiPengikut::tungguData(qint64 posisi, qint64* tersedia, bool* selesai)
{
    for (;;) {
        bool penulisSelesai, penulisBerhasil;
        {
            std::unique_lock<std::mutex> kunci(m_kunci);
            penulisSelesai = m_penulisSelesai;
            penulisBerhasil = m_penulisBerhasil;
        }
        // A failed compressor ends the wait at once, even with bytes on disk, since its file is
        // incomplete.
        if (penulisSelesai && !penulisBerhasil)
            return false;
        // Size as the file system has it now; after the compressor closed the file, final.
        *tersedia = QFileInfo(m_masukan).size() - posisi;
        *selesai = penulisSelesai;
        // More than one piece is required, so a piece is never sent while it could still turn out
        // to be the last: with exactly 1024 bytes beyond posisi the loop keeps waiting, since that
        // piece may need akhirTutup.
        if (penulisSelesai || *tersedia > kPotongan || m_batal.load())
            return true;
        std::unique_lock<std::mutex> kunci(m_kunci);
        // The predicate wakes it early on penulisSelesai; otherwise the size is read again after 2
        // ms, since the compressor's writes send no signal.
        m_kabar.wait_for(kunci, kJedaTunggu, [this] { return m_penulisSelesai; });
    }
}

void PenyandiPengikut::jalankan()
{
    QFile dari(m_masukan);
    QFile ke(m_keluaran);
    if (!dari.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return gagal(PackResult::readFailure(GagalBaca, QStringLiteral("cannot read"), m_masukan));
    if (!ke.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return gagal(PackResult::fileFailure(GagalTulis, QStringLiteral("cannot write"), m_keluaran));
    qint64 posisi = 0;
    QByteArray hasil;
    for (;;) {
        qint64 tersedia = 0;
        bool selesai = false;
        if (!tungguData(posisi, &tersedia, &selesai)) {
            // The compressor failed; it says why.
            m_hasil = PackResult::failure(PenulisGagal, QString());
            return;
        }
        if (m_batal.load())
            return gagal(PackResult::failure(Dibatalkan, QStringLiteral("cancelled")));
        // Reached only by an empty input, since a non-final piece is read only while more than
        // 1024 bytes remain.
        if (selesai && tersedia <= 0)
            break;
        // A finished 2500-byte file gives 1024 and 1024 to tambahTutup and 452 to akhirTutup; a
        // 2048-byte file sends its second 1024 bytes as the last.
        const bool terakhir = selesai && tersedia <= kPotongan;
        const QByteArray potongan = dari.read(terakhir ? tersedia : kPotongan);
        if (potongan.size() != (terakhir ? tersedia : kPotongan))
            return gagal(PackResult::readFailure(GagalBaca, QStringLiteral("cannot read"), m_masukan));
        posisi += potongan.size();
        const int kode = terakhir ? m_mode->akhirTutup(potongan, &hasil) : m_mode->tambahTutup(potongan, &hasil);
        if (kode != KodeStatus::Sukses)
            return gagal(PackResult::failure(kode, QStringLiteral("cipher code %1").arg(kode)));
        if (ke.write(hasil) != hasil.size())
            return gagal(PackResult::fileFailure(GagalTulis, QStringLiteral("cannot write"), m_keluaran));
        if (terakhir)
            break;
    }
    // Flushed so that a write error still held in QFile's buffer is reported here.
    if (!ke.flush())
        return gagal(PackResult::fileFailure(GagalTulis, QStringLiteral("cannot write"), m_keluaran));
    m_hasil = PackResult::success();
}
