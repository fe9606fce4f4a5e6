#pragma once

#include <csignal>
#include <sys/resource.h>

// Makes every file this process writes fail beyond a given size, as a full disk would, while the
// object lives. The kernel reports such writes with EFBIG; the signal it would also send is
// ignored for the time being, so the write error reaches the code under test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit fresh = m_old;
        fresh.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &fresh);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};
