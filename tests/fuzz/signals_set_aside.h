// The signals that come to the whole process from outside or from a timer (libFuzzer's
// time-out ticks with SIGALRM; SIGINT, SIGTERM, SIGUSR1 and SIGUSR2 stop it; SIGXFSZ, the
// limits, the other timers, a hang-up), ignored while it lives, their handlers given back
// after. The console's terminal and status-line code installs handlers of its own for
// them while it runs, which end the process by the signal: a tick that came then, to any
// thread (libFuzzer's own among them), would end the fuzzing run. The console leaves a
// signal that was ignored at its start alone, so these stay ignored; a tick that comes
// meanwhile is lost, and a time-out is seen a tick later. Linux only.
#pragma once

#include <csignal>
#include <cstddef>

#include "fuzz_check.h"

class SignalsSetAside {
  public:
    SignalsSetAside() {
        for (std::size_t i = 0; i < kCount; ++i) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            FUZZ_REQUIRE(sigaction(kSignals[i], &ignore, &previous_[i]) == 0);
        }
    }
    ~SignalsSetAside() {
        for (std::size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    }
    SignalsSetAside(const SignalsSetAside&) = delete;
    SignalsSetAside& operator=(const SignalsSetAside&) = delete;

  private:
    static constexpr int kSignals[] = {SIGALRM, SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT,
                                       SIGUSR1, SIGUSR2, SIGXFSZ,   SIGXCPU, SIGPIPE,
                                       SIGPROF, SIGPWR,  SIGVTALRM, SIGPOLL};
    static constexpr std::size_t kCount = sizeof kSignals / sizeof kSignals[0];
    struct sigaction previous_[kCount];
};
