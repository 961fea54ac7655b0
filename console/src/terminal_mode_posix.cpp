#include "console/src/terminal_mode.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "console/src/sequences.h"
#include "console/src/stop_signal.h"
#include "sysio/file_io.h"

namespace console {

namespace {

// The signals whose default action ends the process, besides the real-time ones; SIGKILL
// and SIGSTOP cannot be caught. Where another system's default for one is to ignore it
// (SIGPWR, SIGIO), it is left out there.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef __linux__
    SIGSTKFLT, SIGPWR,  SIGPOLL, // SIGPOLL is SIGIO
#endif
};

// Room for every signal a system numbers, real-time ones included.
constexpr int kMaxHandled = 128;

struct Handled {
    int signal;
    struct sigaction previous;
};

// Written before the handlers are installed and only read inside them, but for the flags.
termios savedMode;
termios programMode; // raw mode or the line mode
int savedFd = -1;
volatile std::sig_atomic_t modeSaved = 0;  // the saved mode may be given back
volatile std::sig_atomic_t modeWanted = 0; // a continue takes the terminal again
volatile std::sig_atomic_t colorsFd = -1;  // where SGR 0 goes while the program's colours show
volatile std::sig_atomic_t resumed = 0;    // taken again after a stop, not yet told
struct sigaction stopAction;
Handled handled[kMaxHandled];
int handledCount = 0;
bool handlersInstalled = false;
std::terminate_handler previousTerminate = nullptr;

// A stack of its own for the handlers, so that a stack overflow (SIGSEGV) still gives the
// terminal back. Used only when none is set up (a sanitizer brings its own).
alignas(16) char handlerStack[64 * 1024];
bool handlerStackInstalled = false;

// Async-signal-safe. A change that a signal interrupts is made again; any other failure
// is left: a terminal that went away cannot be given anything.
bool setMode(const termios& mode) {
    while (::tcsetattr(savedFd, TCSANOW, &mode) != 0) // never waits on a stalled reader
        if (errno != EINTR) return false;
    return true;
}

// Async-signal-safe. Whether the program's process group is the terminal's foreground one
// (or the terminal has none: it is not the controlling one, say): otherwise the shell has
// it, in the mode the shell gave it.
bool inTheForeground(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground <= 0 || foreground == ::getpgrp();
}

// Async-signal-safe: the saved mode, then the terminal's own colours when the program's
// show. Failures are ignored: a terminal that went away cannot be given anything back.
void giveTerminalBack() {
    if (!modeSaved || !inTheForeground(savedFd)) return;
    setMode(savedMode);
    const int fd = colorsFd;
    if (fd >= 0) {
        colorsFd = -1;
        // A description set to not block by another process may refuse for a moment; a
        // terminal that stays stalled is not waited for long.
        sysio::writeAll(fd, kResetAttributes.data(), kResetAttributes.size(), 1000);
    }
}

// Async-signal-safe. In the background the change stops the program (SIGTTOU) until it
// is in the foreground again.
void takeTerminalAgain() {
    if (!modeWanted) return;
    if (setMode(programMode)) resumed = 1;
}

// The disposition is the default again on entry (SA_RESETHAND); the raised signal is
// delivered as the handler returns and ends the process by it.
extern "C" void endBySignal(int sig) {
    giveTerminalBack();
    ::raise(sig);
}

// SIGTSTP: give the terminal back, stop with the default action, and take the terminal
// again once continued. The stop is discarded in an orphaned process group; the terminal
// is taken again all the same.
extern "C" void stopBySignal(int) {
    const int savedErrno = errno;
    giveTerminalBack();
    stopAsByDefault(stopAction);
    takeTerminalAgain();
    errno = savedErrno;
}

// SIGCONT after any stop (SIGSTOP too): the program's mode again, whatever the shell set
// meanwhile.
extern "C" void continued(int) {
    const int savedErrno = errno;
    takeTerminalAgain();
    errno = savedErrno;
}

[[noreturn]] void terminateGivingTerminalBack() {
    giveTerminalBack();
    if (previousTerminate != nullptr) previousTerminate(); // the usual report, then abort
    std::abort();
}

void install(int sig, void (*handler)(int), int flags) {
    if (handledCount == kMaxHandled) return;
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) return;
    // Ignored when the program started (nohup, a shell's background job): it stays so.
    // SIGCONT continues the process whatever its disposition: the terminal is taken again.
    if (current.sa_handler == SIG_IGN && sig != SIGCONT) return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags; // no SA_RESTART: a wait is interrupted and looks at the flags
    if (sig == SIGTSTP) stopAction = action;
    handled[handledCount] = {sig, current};
    if (::sigaction(sig, &action, nullptr) == 0) ++handledCount;
}

void installHandlers() {
    if (handlersInstalled) return; // entered twice: the first dispositions are the ones to keep
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t own{};
        own.ss_sp = handlerStack;
        own.ss_size = sizeof handlerStack;
        handlerStackInstalled = ::sigaltstack(&own, nullptr) == 0;
    }
    const int ending = static_cast<int>(SA_RESETHAND | SA_ONSTACK);
    for (int sig : kEndingSignals) install(sig, endBySignal, ending);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, endBySignal, ending);
#endif
    install(SIGTSTP, stopBySignal, 0);
    install(SIGCONT, continued, 0);
    previousTerminate = std::set_terminate(terminateGivingTerminalBack);
    handlersInstalled = true;
}

void restoreHandlers() {
    if (!handlersInstalled) return;
    std::set_terminate(previousTerminate);
    for (int i = handledCount - 1; i >= 0; --i)
        ::sigaction(handled[i].signal, &handled[i].previous, nullptr);
    handledCount = 0;
    if (handlerStackInstalled) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        handlerStackInstalled = false;
    }
    handlersInstalled = false;
}

// What is left of the time until `deadline` (none once it has passed), for ppoll.
timespec timeLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::max(deadline - std::chrono::steady_clock::now(),
                               std::chrono::steady_clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return {static_cast<std::time_t>(seconds.count()),
            static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
}

// In a background process group a change of the terminal's mode stops the program
// (SIGTTOU) until the shell brings it to the foreground. tcdrain is stopped the same way
// but changes nothing, so the mode is read only once the shell has set it for the job.
// False when the group can never be in the foreground (orphaned: EIO).
bool waitForTheForeground(int fd) {
    while (!inTheForeground(fd)) {
        if (::tcdrain(fd) == 0) return true; // SIGTTOU ignored or held: changes go through
        if (errno != EINTR) return false;
    }
    return true;
}

bool enterMode(int fd, termios (*modeFrom)(const termios&)) {
    termios original{};
    if (!waitForTheForeground(fd) || ::tcgetattr(fd, &original) != 0) return false;
    savedMode = original;
    programMode = modeFrom(original);
    savedFd = fd;
    colorsFd = -1;
    modeSaved = 1;
    modeWanted = 1;
    installHandlers(); // before the mode changes: from then on a signal gives it back
    if (!setMode(programMode)) {
        leaveTerminalMode();
        return false;
    }
    resumed = 0; // a stop on the way: nothing was drawn yet
    return true;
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

termios lineModeFrom(const termios& original) {
    termios line = original;
    line.c_cc[VQUIT] = _POSIX_VDISABLE;
    line.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    line.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    return line;
}

bool enterRawMode(int fd) {
    return enterMode(fd, rawModeFrom);
}

bool enterLineMode(int fd) {
    return enterMode(fd, lineModeFrom);
}

void leaveTerminalMode() {
    modeWanted = 0; // a continue from here on leaves the mode alone
    giveTerminalBack();
    restoreHandlers();
    modeSaved = 0;
}

void noteProgramColors(int outputFd) {
    if (modeSaved) colorsFd = outputFd;
}

bool takeResumed() {
    if (!resumed) return false;
    resumed = 0;
    return true;
}

WaitResult waitForInput(int fd, int timeoutMs) {
    // The signals that take the terminal again are held while the flag is looked at and let
    // through only during the wait itself, so that none comes unseen between the two.
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGCONT);
    sigaddset(&held, SIGTSTP);
    sigset_t during;
    ::pthread_sigmask(SIG_BLOCK, &held, &during);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    WaitResult result;
    for (;;) {
        if (takeResumed()) {
            result = WaitResult::Resumed;
            break;
        }
        const timespec left = timeLeft(deadline); // used only with a time-out
        pollfd p{fd, POLLIN, 0};
        const int ready = ::ppoll(&p, 1, timeoutMs >= 0 ? &left : nullptr, &during);
        if (ready > 0) {
            result = WaitResult::Input;
            break;
        }
        if (ready == 0) {
            result = WaitResult::TimedOut;
            break;
        }
        if (errno != EINTR) {
            result = WaitResult::Failed;
            break;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &during, nullptr);
    return result;
}

} // namespace console
