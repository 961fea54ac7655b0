#include "console/status_line.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/src/stop_signal.h"
#include "sysio/file_io.h"

namespace console {

namespace {

// The signals that others send to end a process (a user's Ctrl+C and Ctrl+\, a hang-up,
// kill, a broken pipe, the limits, the timers). The ones a fault raises (SIGSEGV and the
// like) are left to the sanitizers' and the system's own handling.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGPIPE,
    SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef __linux__
    SIGPWR,  SIGPOLL,
#endif
};
constexpr int kMaxHandled = 128; // room for the real-time signals too

// Where the line stands; the handlers and the writer hand it over with one exchange.
enum State : int {
    kNone,    // nothing of the line on the terminal
    kShown,   // drawn: `blanks` blanks it
    kWriting, // being written by put
    kHeld,    // a handler is at work (or the process stops or ends): put waits
};
std::atomic<int> state{kNone};
static_assert(std::atomic<int>::is_always_lock_free, "used in signal handlers");
std::atomic<bool> gone{false}; // blanked or given up since the last put

int lineFd = -1;
// "\r", the blanks, "\r": written by put while the state is kWriting, read by a handler
// only once it took kShown.
constexpr std::size_t kMaxBlanks = 512;
char blanks[kMaxBlanks + 2];
std::size_t blanksLength = 0;

struct Handled {
    int signal;
    struct sigaction previous;
};
Handled handled[kMaxHandled];
int handledCount = 0;
struct sigaction stopAction;
bool installed = false;

// Async-signal-safe.
bool inTheForeground(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground <= 0 || foreground == ::getpgrp();
}

// Async-signal-safe: holds off put and blanks the line if it is shown; returns the state
// taken over.
int holdAndBlank() {
    const int was = state.exchange(kHeld);
    if (was == kShown) {
        // A terminal set to not block by another process, stalled, is not waited for long.
        if (inTheForeground(lineFd)) sysio::writeAll(lineFd, blanks, blanksLength, 1000);
        gone.store(true);
    }
    return was;
}

// put may go on; a write it was in the middle of shows as a state it does not expect.
void release() {
    state.store(kNone);
}

// The disposition is the default again on entry (SA_RESETHAND); the raised signal is
// delivered as the handler returns and ends the process by it.
extern "C" void lineEndBySignal(int sig) {
    holdAndBlank();
    ::raise(sig);
}

// SIGTSTP: blank the line, stop with the default action, go on once continued.
extern "C" void lineStopBySignal(int) {
    const int savedErrno = errno;
    holdAndBlank();
    stopAsByDefault(stopAction);
    release();
    errno = savedErrno;
}

// SIGCONT after a stop that could not be caught (SIGSTOP): the line is blanked now.
extern "C" void lineContinued(int) {
    const int savedErrno = errno;
    if (holdAndBlank() != kHeld) release(); // within a stop's handler that one releases
    errno = savedErrno;
}

void install(int sig, void (*handler)(int), int flags) {
    if (handledCount == kMaxHandled) return;
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) return;
    if (current.sa_handler == SIG_IGN && sig != SIGCONT)
        return; // ignored at the start: so it stays
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags | SA_RESTART; // the run's own calls go on as if nothing came
    if (sig == SIGTSTP) stopAction = action;
    handled[handledCount] = {sig, current};
    if (::sigaction(sig, &action, nullptr) == 0) ++handledCount;
}

} // namespace

StatusLine::StatusLine(int fd) : fd_(fd) {
    if (installed) return; // one at a time: a second one draws without handlers of its own
    handlers_ = true;
    lineFd = fd;
    state.store(kNone);
    gone.store(false);
    for (int sig : kEndingSignals) install(sig, lineEndBySignal, static_cast<int>(SA_RESETHAND));
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        install(sig, lineEndBySignal, static_cast<int>(SA_RESETHAND));
#endif
    install(SIGTSTP, lineStopBySignal, 0);
    install(SIGCONT, lineContinued, 0);
    installed = true;
}

StatusLine::~StatusLine() {
    if (!handlers_) return;
    for (int i = handledCount - 1; i >= 0; --i)
        ::sigaction(handled[i].signal, &handled[i].previous, nullptr);
    handledCount = 0;
    installed = false;
    lineFd = -1;
}

std::size_t StatusLine::width() const {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

bool StatusLine::mayDraw() const {
    return inTheForeground(fd_);
}

bool StatusLine::isStandardInput() const {
    struct stat in {
    }, line{};
    return ::isatty(STDIN_FILENO) == 1 && ::fstat(STDIN_FILENO, &in) == 0 &&
           ::fstat(fd_, &line) == 0 && in.st_rdev == line.st_rdev;
}

void StatusLine::put(std::string_view bytes, std::size_t cells) {
    // A handler at work on another thread (a stop or an end) goes first.
    int was = state.load();
    while (was == kHeld || !state.compare_exchange_weak(was, kWriting)) {
        if (was == kHeld) {
            ::sched_yield();
            was = state.load();
        }
    }
    if (!mayDraw()) { // given up: a job in the background has no line
        state.store(kNone);
        gone.store(true);
        return;
    }
    sysio::writeAll(fd_, bytes.data(), bytes.size());
    // What a stop or an end blanks from now on: the line and the echo of ^Z or ^C after it,
    // short of the last column.
    const std::size_t columns = width();
    std::size_t n = std::min(cells + 2, kMaxBlanks);
    if (columns > 0) n = std::min(n, columns - 1);
    blanks[0] = '\r';
    std::fill(blanks + 1, blanks + 1 + n, ' ');
    blanks[n + 1] = '\r';
    blanksLength = n + 2;
    int expected = kWriting;
    if (state.compare_exchange_strong(expected, cells > 0 ? kShown : kNone)) return;
    // A stop came while the line was being written: blanked now, at the continue.
    while (state.load() == kHeld) ::sched_yield();
    state.store(kNone);
    if (cells > 0 && mayDraw()) sysio::writeAll(fd_, blanks, blanksLength);
    gone.store(true);
}

bool StatusLine::takeGone() {
    return gone.exchange(false);
}

} // namespace console
