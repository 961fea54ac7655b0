#include "console/src/terminal_mode.h"

#include <csignal>
#include <unistd.h>

namespace console {

namespace {

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof kRestoringSignals / sizeof kRestoringSignals[0];

// Written before the handlers are installed, only read inside them.
termios savedMode;
int savedFd = -1;
volatile std::sig_atomic_t modeSaved = 0;
struct sigaction previousActions[kSignalCount];
bool handlersInstalled = false;

// Only async-signal-safe calls: give the terminal back, then die by the same signal
// (the disposition was reset to the default on entry).
extern "C" void restoreModeAndReraise(int sig) {
    if (modeSaved) ::tcsetattr(savedFd, TCSANOW, &savedMode);
    ::raise(sig);
}

void installHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        ::sigaction(kRestoringSignals[i], nullptr, &current);
        previousActions[i] = current;
        if (current.sa_handler == SIG_IGN) continue; // e.g. started with hangups ignored
        struct sigaction action {};
        action.sa_handler = restoreModeAndReraise;
        sigemptyset(&action.sa_mask);
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        ::sigaction(kRestoringSignals[i], &action, nullptr);
    }
    handlersInstalled = true;
}

void restoreHandlers() {
    if (!handlersInstalled) return;
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kRestoringSignals[i], &previousActions[i], nullptr);
    handlersInstalled = false;
}

} // namespace

termios rawModeFrom(const termios& original) {
    termios raw = original;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    return raw;
}

bool enterRawMode(int fd) {
    termios original{};
    if (::tcgetattr(fd, &original) != 0) return false;
    savedMode = original;
    savedFd = fd;
    modeSaved = 1;
    installHandlers();
    const termios raw = rawModeFrom(original);
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        leaveRawMode();
        return false;
    }
    return true;
}

void leaveRawMode() {
    if (modeSaved) {
        ::tcsetattr(savedFd, TCSANOW, &savedMode); // never waits on a stalled reader
        modeSaved = 0;
    }
    restoreHandlers();
}

} // namespace console
