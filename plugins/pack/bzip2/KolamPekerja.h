#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads taking tasks in the order they were handed in. The pool lives
// for one compression or expansion; its destructor waits for the tasks already taken.
class KolamPekerja {
public:
    explicit KolamPekerja(int jumlah);
    ~KolamPekerja();
    KolamPekerja(const KolamPekerja&) = delete;
    KolamPekerja& operator=(const KolamPekerja&) = delete;

    void kirim(std::function<void()> tugas);

    // The machine's cores (at least 1): the default thread count.
    static int jumlahInti();

private:
    void jalankan();

    std::mutex m_kunci;
    std::condition_variable m_ada;
    std::deque<std::function<void()>> m_antrian;
    std::vector<std::thread> m_pekerja;
    bool m_berhenti = false;
};
