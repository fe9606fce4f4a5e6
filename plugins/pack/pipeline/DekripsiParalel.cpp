/*
 * Decrypts a CBC stream on a worker pool while keeping output in file order. jalankan reads
 * kSegmen-sized segments on the calling thread. Each segment goes to KolamPekerja as a packaged
 * task with its own mode and its own copies of key and IV, and its future waits in a deque. Once
 * input is used up or the window is full, the oldest future is awaited and handed to tujuan. The
 * cancel flag is checked before each read and after each wait.
 */
#include "DekripsiParalel.h"

#include "bzip2/KolamPekerja.h"
#include "ciphers/KodeStatus.h"
#include "ciphers/ModeAlgoritmaBC.h"

#include <QScopedPointer>

#include <deque>
#include <future>
#include <memory>

namespace {

struct HasilSegmen {
    int kode = KodeStatus::Sukses;
    QByteArray data;
};

} // namespace

DekripsiParalel::DekripsiParalel(int jumlahThread, BuatMode buatMode)
    : m_jumlahThread(jumlahThread < 1 ? 1 : jumlahThread)
    , m_buatMode(std::move(buatMode))
{
}

int DekripsiParalel::jalankan(
    QIODevice& masukan, qint64 sampai, const QByteArray& kunci, const QByteArray& iv, const Tujuan& tujuan)
{
    std::deque<std::future<HasilSegmen>> diJalan;
    // With 4 threads, at most 8 one-MiB segments are in flight, which bounds memory.
    const std::size_t jendela = std::size_t(2 * m_jumlahThread);
    QByteArray ivSegmen = iv;
    qint64 dibaca = 0;
    qint64 ditulis = 0;
    KolamPekerja kolam(m_jumlahThread);
    // Takes the oldest segment's plaintext and hands it on.
    auto tulisSatu = [&]() -> int {
        const HasilSegmen h = diJalan.front().get();
        diJalan.pop_front();
        // A cancel that arrives during the wait drops even a finished segment.
        if (m_batal.load())
            return Dibatalkan;
        if (h.kode != KodeStatus::Sukses)
            return h.kode;
        if (!tujuan(h.data))
            return GagalTulis;
        ditulis += h.data.size();
        if (kemajuan)
            kemajuan(ditulis);
        return Sukses;
    };
    while (dibaca < sampai || !diJalan.empty()) {
        if (m_batal.load())
            return Dibatalkan;
        if (dibaca >= sampai || diJalan.size() >= jendela) {
            if (const int kode = tulisSatu())
                return kode;
            continue;
        }
        const QByteArray segmen = masukan.read(qMin(kSegmen, sampai - dibaca));
        // iv.size() stands for the block size here. A segment that is empty, or is not whole
        // blocks, is refused; qMax keeps an empty IV from dividing by zero.
        if (segmen.isEmpty() || segmen.size() % qMax(1, iv.size()) != 0)
            return GagalBaca;
        dibaca += segmen.size();
        const QByteArray ivIni = ivSegmen;
        // The next segment's IV is this segment's last cipher block, as CBC requires.
        ivSegmen = segmen.right(iv.size());
        const BuatMode buat = m_buatMode;
        const QByteArray k = kunci;
        // The task holds copies of everything it needs, so later loop iterations cannot change its
        // inputs.
        auto tugas = std::make_shared<std::packaged_task<HasilSegmen()>>([buat, k, ivIni, segmen] {
            HasilSegmen h;
            QScopedPointer<ModeAlgoritmaBC> mode(buat());
            QByteArray v = ivIni;
            // A factory that returns null gives TidakDidukung instead of a crash.
            h.kode = mode ? mode->siapkan(k, &v) : KodeStatus::TidakDidukung;
            if (h.kode == KodeStatus::Sukses)
                h.kode = mode->tambahBuka(segmen, &h.data);
            return h;
        });
        diJalan.push_back(tugas->get_future());
        kolam.kirim([tugas] { (*tugas)(); });
    }
    return Sukses;
}
