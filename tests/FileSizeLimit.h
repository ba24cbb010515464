// A disk that fills up, without root: a soft RLIMIT_FSIZE makes every write past the limit fail
// (EFBIG, "File too large") the way a full disk fails it with ENOSPC, and SIGXFSZ ignored lets the
// program see the failed write instead of being killed. The limit is per process and counts
// the offset within each file, so a file written whole below it is untouched.
#pragma once

#include <csignal>
#include <sys/resource.h>

#include <QProcess>

// For as long as it lives, in this process.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &fPrevious);
        rlimit limit = fPrevious;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        fPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &fPrevious);
        std::signal(SIGXFSZ, fPreviousHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit fPrevious{};
    void (*fPreviousHandler)(int) = SIG_DFL;
};

// For a program the test starts.
inline void LimitFileSizeOfChild(QProcess& process, rlim_t bytes) {
    process.setChildProcessModifier([bytes] {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
    });
}
