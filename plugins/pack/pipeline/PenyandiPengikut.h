#pragma once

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
class PenyandiPengikut
{
public:
    PenyandiPengikut(ModeAlgoritmaBC* mode, const QString& masukan, const QString& keluaran,
                     const std::atomic<int>& batal, std::atomic<int>* hentikanPenulis);
    ~PenyandiPengikut();
    PenyandiPengikut(const PenyandiPengikut&) = delete;
    PenyandiPengikut& operator=(const PenyandiPengikut&) = delete;

    void mulai();
    // The compressor is done: with success the input file is complete.
    void penulisSelesai(bool berhasil);
    // Waits for the thread; true when all of the input was encrypted and written.
    bool tunggu();
    // Why it failed, for the log; empty when it only stopped because the compressor failed.
    QString pesanKesalahan() const { return m_pesan; }

private:
    void jalankan();
    bool tungguData(qint64 posisi, qint64* tersedia, bool* selesai);
    bool gagal(const QString& pesan);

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
    bool m_hasil = false;
    QString m_pesan;
};
