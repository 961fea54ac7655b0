// The stop that a SIGTSTP handler makes once it has done its part: the default action,
// from within the handler, and the handler back once the process is continued.
#pragma once

#include <csignal>
#include <pthread.h>

namespace console {

// Async-signal-safe; returns once the process is continued (at once in an orphaned
// process group, where the stop is discarded).
inline void stopAsByDefault(const struct sigaction& handler) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(SIGTSTP, &byDefault, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP); // stopped here until SIGCONT
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    ::sigaction(SIGTSTP, &handler, nullptr);
}

} // namespace console
