#pragma once
#include <csignal>
#include <sys/resource.h>

// Lowers the largest file this process may write, for as long as it lives. Writing past it
// fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    ~FileSizeLimit() { restore(); }

    bool lower(rlim_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &m_original) != 0)
            return false;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_original;
        lowered.rlim_cur = bytes;
        m_lowered = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        return m_lowered;
    }

    void restore()
    {
        if (!m_lowered)
            return;
        setrlimit(RLIMIT_FSIZE, &m_original);
        std::signal(SIGXFSZ, m_previousHandler);
        m_lowered = false;
    }

private:
    rlimit m_original{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_lowered = false;
};
