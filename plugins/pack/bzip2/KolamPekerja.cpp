/*
 * Runs tasks on a fixed set of threads sharing one locked queue and condition variable: kirim
 * appends and wakes one thread, and the destructor drops untaken tasks before joining.
 */
#include "KolamPekerja.h"

KolamPekerja::KolamPekerja(int jumlah)
{
    for (int i = 0; i < (jumlah < 1 ? 1 : jumlah); ++i)
        m_pekerja.emplace_back([this] { jalankan(); });
}

KolamPekerja::~KolamPekerja()
{
    {
        std::lock_guard<std::mutex> g(m_kunci);
        m_berhenti = true;
        // Cleared tasks never run; join waits only for tasks already taken.
        m_antrian.clear();
    }
    m_ada.notify_all();
    for (std::thread& t : m_pekerja)
        t.join();
}

void KolamPekerja::kirim(std::function<void()> tugas)
{
    {
        std::lock_guard<std::mutex> g(m_kunci);
        m_antrian.push_back(std::move(tugas));
    }
    m_ada.notify_one();
}

int KolamPekerja::jumlahInti()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

void KolamPekerja::jalankan()
{
    for (;;) {
        std::function<void()> tugas;
        {
            std::unique_lock<std::mutex> g(m_kunci);
            m_ada.wait(g, [this] { return m_berhenti || !m_antrian.empty(); });
            // Checked before the queue, so stopping wins even while tasks remain.
            if (m_berhenti)
                return;
            tugas = std::move(m_antrian.front());
            m_antrian.pop_front();
        }
        tugas();
    }
}
