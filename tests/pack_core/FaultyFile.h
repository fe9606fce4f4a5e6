#pragma once

#include <csignal>
#include <sys/resource.h>

// Makes every file this process writes fail beyond a given size, as a full disk would, while the
// object lives. The kernel reports such writes with EFBIG; the signal it would also send is
// ignored for the time being, so the write error reaches the code under test.
class BatasUkuranBerkas {
public:
    explicit BatasUkuranBerkas(rlim_t batas)
    {
        getrlimit(RLIMIT_FSIZE, &m_lama);
        m_sinyalLama = std::signal(SIGXFSZ, SIG_IGN);
        rlimit baru = m_lama;
        baru.rlim_cur = batas;
        setrlimit(RLIMIT_FSIZE, &baru);
    }
    ~BatasUkuranBerkas()
    {
        setrlimit(RLIMIT_FSIZE, &m_lama);
        std::signal(SIGXFSZ, m_sinyalLama);
    }
    BatasUkuranBerkas(const BatasUkuranBerkas&) = delete;
    BatasUkuranBerkas& operator=(const BatasUkuranBerkas&) = delete;

private:
    rlimit m_lama {};
    void (*m_sinyalLama)(int) = nullptr;
};
