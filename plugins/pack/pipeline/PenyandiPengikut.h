#pragma once

#include "PackResult.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class ModeAlgoritmaBC;

// Encrypts the compressed file while the compressor is still writing it, on a thread of its
// own, so that sealing takes about as long as compressing alone. It follows the file and hands
// every 1024-byte piece to the mode as soon as a later byte exists; once the compressor has
// finished, the rest goes through, the very last piece with akhirTutup. The output is byte for
// byte what encrypting the finished file in one pass gives.
//
// The mode must be prepared (key and IV) and is used only by this thread until tunggu() returns.
class PenyandiPengikut {
public:
    // Failure codes of tunggu(); a refused piece gives the cipher mode's own code.
    enum : int { GagalBaca = -101, GagalTulis = -102, Dibatalkan = -103, PenulisGagal = -104 };

    PenyandiPengikut(ModeAlgoritmaBC* mode, const QString& masukan, const QString& keluaran,
        const std::atomic<int>& batal, std::atomic<int>* hentikanPenulis);
    ~PenyandiPengikut();
    PenyandiPengikut(const PenyandiPengikut&) = delete;
    PenyandiPengikut& operator=(const PenyandiPengikut&) = delete;

    void mulai();
    // The compressor is done: with success the input file is complete.
    void penulisSelesai(bool berhasil);
    // Waits for the thread; success when all of the input was encrypted and written. The reason
    // is empty when it only stopped because the compressor failed (which says why itself).
    PackResult tunggu();

private:
    void jalankan();
    bool tungguData(qint64 posisi, qint64* tersedia, bool* selesai);
    void gagal(const PackResult& hasil);

    ModeAlgoritmaBC* m_mode;
    const QString m_masukan;
    const QString m_keluaran;
    const std::atomic<int>& m_batal;
    std::atomic<int>* m_hentikanPenulis;

    std::thread m_thread;
    std::mutex m_kunci;
    std::condition_variable m_kabar;
    bool m_penulisSelesai = false;
    bool m_penulisBerhasil = false;
    PackResult m_hasil = PackResult::failure(PenulisGagal, QString());
};
