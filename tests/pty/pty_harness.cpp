/*
 * Runs a program on a pseudo-terminal and feeds what it writes to a libvterm emulator, so that
 * tests can ask what a user would see. start() opens the pty, forks and execs; readOutput() is the
 * one place where bytes pass from the master into the emulator and raw_, and the waits, pump(),
 * type() and writeAsShell() go through it. The screen therefore advances only while one of these
 * runs, and rowText() and cell() show the state of the last read. The slave stays open on this
 * side, so the tty's mode can still be asked for after the program has ended.
 */
#include "pty/pty_harness.h"
#include "text/utf8.h"

#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

extern char** environ;

namespace pty {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it has to be called before anything else can change it. For a failure in the
// child, start() first copies the reported value into errno.
std::runtime_error systemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void appendUtf8(std::string& out, std::uint32_t c) {
    char bytes[4];
    out.append(bytes, text::encodeUtf8(bytes, c));
}

// Being the default is a flag beside the indexed or RGB kind, so it has to be asked first:
// otherwise a default colour would come out as an index or as kDirectColor. RGB values are not
// told apart.
int colorValue(const VTermColor& c, bool isForeground) {
    if (isForeground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return kDefaultColor;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return kDirectColor;
}

// The environment of the child: ours (or none), then the given entries, TERM by default.
std::vector<std::string> childEnvironment(const Options& options) {
    std::vector<std::string> env;
    if (options.inheritEnvironment)
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    // An entry replaces every earlier one of its name. The name is compared with its "=", so
    // "TERM=x" removes "TERM=old" but keeps "TERMINFO=y". An entry without "=" only removes, as
    // "NO_COLOR" does below.
    auto set = [&env](const std::string& entry) {
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals) + "=";
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        if (equals != std::string::npos) env.push_back(entry);
    };
    set("NO_COLOR");
    set("TERM=xterm-256color");
    // The caller's entries come last, so they win over the TERM set here and may bring NO_COLOR
    // back.
    for (const std::string& entry : options.environment) set(entry);
    return env;
}

// The result points into the strings, which must stay alive and unchanged until execve has used
// them. The null at the end is how execve finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Called by libvterm from inside vterm_input_write. The master is non-blocking, so a full input
// queue ends the loop like any other error except EINTR, and the rest of the answer is dropped.
void writeToMaster(const char* bytes, std::size_t len, void* user) {
    // Answers of the emulated terminal (cursor reports and the like) go back as input.
    const int fd = *static_cast<int*>(user);
    while (len > 0) {
        const ssize_t n = ::write(fd, bytes, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        len -= static_cast<std::size_t>(n);
    }
}

// What the child reports through the exec pipe: a failure before the program runs, or
// (jobControl) the program's pid from the stand-in shell.
struct ChildReport {
    // The order counts: start() uses the kind of a failure as an index into its stage names.
    // ProgramPid is no failure and has no name there, so it stays last.
    enum Kind { Chdir, Exec, LoginTty, ErrorOutput, JobControl, ProgramPid } kind;
    int value; // errno, or the pid
};

// A record this small goes into a pipe in one piece, so the reader gets whole records even when
// shell and job both write. With the pipe broken there is nobody left to tell, hence the plain
// exit.
void report(int fd, ChildReport::Kind kind, int value) {
    const ChildReport r{kind, value};
    if (write(fd, &r, sizeof r) < 0) _exit(126);
}

// The job of the stand-in shell, for its handler of SIGUSR1: `fg`.
pid_t shellsJob = -1;

// The foreground changes hands before SIGCONT, so the job wakes up already owning the terminal.
// The shell is in the background itself by then and can call tcsetpgrp only because it ignores
// SIGTTOU. The negative pid addresses the job's whole process group.
extern "C" void bringJobToForeground(int) {
    tcsetpgrp(STDIN_FILENO, shellsJob);
    kill(-shellsJob, SIGCONT);
}

// The stand-in shell of jobControl, in the child after login_tty: the program goes into a
// process group of its own, in the terminal's foreground unless it starts in the
// background, under this process, which ends as the program ends. Returns in the
// program's process only.
void becomeShellOfJob(int reportFd, bool inBackground) {
    const pid_t job = fork();
    if (job < 0) {
        report(reportFd, ChildReport::JobControl, errno);
        _exit(127);
    }
    if (job == 0) {
        // The foreground group is taken by the job itself, so it is there before the
        // program touches the terminal; a background group may take it with SIGTTOU held off.
        setpgid(0, 0);
        if (inBackground) return;
        signal(SIGTTOU, SIG_IGN);
        if (tcsetpgrp(STDIN_FILENO, getpid()) != 0) {
            report(reportFd, ChildReport::JobControl, errno);
            _exit(127);
        }
        // An ignored signal stays ignored across exec, so the default is put back before the
        // program starts.
        signal(SIGTTOU, SIG_DFL);
        return;
    }
    // Shell and job both make this call, so the group exists whichever of them runs first. Should
    // it fail here because the job has already called exec, the job has done it for itself.
    setpgid(job, job);
    // Ready for bringToForeground before the test learns of the job.
    shellsJob = job;
    struct sigaction fg {};
    fg.sa_handler = bringJobToForeground;
    sigemptyset(&fg.sa_mask);
    sigaction(SIGUSR1, &fg, nullptr);
    report(reportFd, ChildReport::ProgramPid, job);
    // The shell never calls exec, so close-on-exec does not close its copy. Left open, it would
    // keep start() reading until the job ends.
    close(reportFd);
    // What is meant for the job does not end the shell, as in an interactive shell.
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU}) signal(s, SIG_IGN);
    int st = 0;
    // Without WUNTRACED this returns for the end of the job only, so a stopped job keeps its shell
    // waiting. EINTR is expected: the SIGUSR1 handler interrupts the wait.
    while (waitpid(job, &st, 0) < 0)
        if (errno != EINTR) _exit(127);
    // The shell ends by the job's own signal, so the status reaped by the test reads as if the
    // program were its direct child. The default action must come back first, because signals such
    // as SIGTERM are ignored above.
    if (WIFSIGNALED(st)) {
        const int sig = WTERMSIG(st);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(sig, &byDefault, nullptr);
        kill(getpid(), sig);
    }
    _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 127);
}

} // namespace

// A fixed cooked mode that does not depend on the terminal the tests are started from. The control
// characters are ASCII codes: 3 is Ctrl+C, 26 is Ctrl+Z, 127 is the Backspace key's DEL. Fields
// not named here stay zero.
termios saneMode() {
    termios t{};
    t.c_iflag = BRKINT | ICRNL | IXON | IMAXBEL | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS8 | CREAD;
    t.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
    t.c_cc[VINTR] = 3;
    t.c_cc[VQUIT] = 28;
    t.c_cc[VERASE] = 127;
    t.c_cc[VKILL] = 21;
    t.c_cc[VEOF] = 4;
    t.c_cc[VSTART] = 17;
    t.c_cc[VSTOP] = 19;
    t.c_cc[VSUSP] = 26;
    t.c_cc[VREPRINT] = 18;
    t.c_cc[VDISCARD] = 15;
    t.c_cc[VWERASE] = 23;
    t.c_cc[VLNEXT] = 22;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

std::string ExitStatus::describe() const {
    if (running) return "still running";
    if (exited) return "exited with code " + std::to_string(code);
    if (signalled)
        return "ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return "unknown";
}

Terminal::Terminal(const std::string& program, const std::vector<std::string>& args,
                   const Options& options)
    : columns_(options.columns), rows_(options.rows) {
    // No destructor runs for an object whose constructor throws, so whatever start() had opened by
    // then is released here.
    try {
        start(program, args, options);
    } catch (...) {
        release();
        throw;
    }
}

void Terminal::start(const std::string& program, const std::vector<std::string>& args,
                     const Options& options) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns_);
    size.ws_row = static_cast<unsigned short>(rows_);
    termios mode = options.mode;
    if (openpty(&master_, &slave_, nullptr, &mode, &size) != 0) throw systemError("openpty");
    // Keeps both descriptors out of the exec'd program. The copies login_tty makes on 0, 1 and 2
    // do not inherit the flag and stay open.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // readOutput() reads until nothing is left and type() reads between its writes; both rely on
    // the master never blocking.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The mode is read back from the tty, so later comparisons start from what it really holds and
    // not from what was asked for.
    if (tcgetattr(slave_, &modeBefore_) != 0) throw systemError("tcgetattr");

    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    // libvterm keeps the address of master_, not its value, so this object must stay in place as
    // long as vt_ lives.
    vterm_output_set_callback(vt_, writeToMaster, &master_);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    // Everything the child needs is built before fork: after it only plain system calls.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = childEnvironment(options);
    std::vector<char*> argv = pointers(argStrings);
    std::vector<char*> envp = pointers(envStrings);
    const char* directory =
        options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
    const char* errorFile = options.errorOutput.empty() ? nullptr : options.errorOutput.c_str();
    const std::vector<int> ignored = options.ignoredSignals;
    const bool jobControl = options.jobControl || options.startInBackground;
    const bool inBackground = options.startInBackground;

    int reports[2];
    if (pipe2(reports, O_CLOEXEC) != 0) throw systemError("pipe2");
    pid_ = fork();
    if (pid_ < 0) throw systemError("fork");
    if (pid_ == 0) {
        close(reports[0]);
        close(master_);
        // Blocked and ignored signals pass through fork and exec. Clearing them here makes the
        // program start alike under any test runner.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP})
            signal(s, SIG_DFL);
        const rlimit noCore{0, 0}; // a program ended by SIGQUIT leaves no core file behind
        setrlimit(RLIMIT_CORE, &noCore);
        // login_tty: a new session with the pty as its controlling terminal on 0, 1, 2.
        if (login_tty(slave_) != 0) {
            report(reports[1], ChildReport::LoginTty, errno);
            _exit(127);
        }
        // Comes after login_tty, which would put stderr back on the terminal, and before chdir, so
        // a relative path counts from the test's directory. The copy made by dup2 has no
        // close-on-exec flag and reaches the program.
        if (errorFile != nullptr) {
            const int fd = open(errorFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) {
                report(reports[1], ChildReport::ErrorOutput, errno);
                _exit(127);
            }
        }
        if (jobControl) becomeShellOfJob(reports[1], inBackground);
        // Placed after the defaults above, which would undo it, and after the shell has split off,
        // so it applies to the program alone.
        for (int s : ignored) signal(s, SIG_IGN);
        if (directory != nullptr && chdir(directory) != 0) {
            report(reports[1], ChildReport::Chdir, errno);
            _exit(127);
        }
        // Searches no PATH, and a relative program path is resolved after the chdir above. It
        // returns only on failure.
        execve(argv[0], argv.data(), envp.data());
        report(reports[1], ChildReport::Exec, errno);
        _exit(127);
    }
    // With this copy of the write end open, the loop below would never see the end of the pipe.
    close(reports[1]);
    programPid_ = pid_;
    // Reports until every end of the pipe is closed: by exec, or by the end of the child.
    std::vector<ChildReport> failures;
    for (;;) {
        ChildReport r{};
        const ssize_t got = read(reports[0], &r, sizeof r);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof r)) break;
        if (r.kind == ChildReport::ProgramPid) {
            programPid_ = r.value;
        } else {
            failures.push_back(r);
        }
    }
    close(reports[0]);
    // One run can give both kinds of report: with jobControl and a missing program, ProgramPid
    // arrives first, then Exec with ENOENT, and the exception names the exec stage. A child that
    // reported a failure exits by itself, so the blocking reap() returns.
    if (!failures.empty()) {
        reap(0);
        pid_ = programPid_ = -1;
        static const char* const stages[] = {"chdir", "exec", "login_tty", "open", "job control"};
        const ChildReport& first = failures.front();
        errno = first.value;
        std::string what = stages[first.kind];
        if (first.kind == ChildReport::Chdir) what += " " + options.workingDirectory;
        if (first.kind == ChildReport::Exec) what += " " + program;
        if (first.kind == ChildReport::ErrorOutput) what += " " + options.errorOutput;
        throw systemError(what);
    }
#ifdef SYS_pidfd_open
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
#endif
}

Terminal::~Terminal() {
    release();
}

// Serves both a failed start() and the destructor, so each handle is checked before use and reset
// afterwards. Signals go out only while the child is not reaped, since a reaped pid may belong to
// another process. The job is killed separately because killing the shell would leave it running.
void Terminal::release() {
    if (status_.running && pid_ > 0) {
        if (programPid_ != pid_) kill(programPid_, SIGKILL); // the job, then its shell
        kill(pid_, SIGKILL);
        reap(0);
    }
    if (pidfd_ >= 0) close(pidfd_);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (vt_ != nullptr) vterm_free(vt_);
    pidfd_ = master_ = slave_ = -1;
    vt_ = nullptr;
}

// With WNOHANG a living child gives 0, which leaves everything as it was. The status is taken once
// and then kept. The process descriptor is closed at that point, because it would stay readable
// and make every later poll() return at once.
void Terminal::reap(int options) {
    if (!status_.running) return;
    int st = 0;
    pid_t r;
    do r = waitpid(pid_, &st, options);
    while (r < 0 && errno == EINTR);
    if (r != pid_) return;
    status_.running = false;
    if (WIFEXITED(st)) {
        status_.exited = true;
        status_.code = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        status_.signalled = true;
        status_.signal = WTERMSIG(st);
    }
    if (pidfd_ >= 0) {
        close(pidfd_);
        pidfd_ = -1;
    }
}

bool Terminal::running() {
    reap(WNOHANG);
    return status_.running;
}

void Terminal::sendSignal(int signal) {
    if (running()) kill(programPid_, signal);
}

// The state letter stands two characters after the last ")". In "42 (a) b) T 1" that bracket is at
// index 8 and the letter at 10. A file that cannot be read gives an empty string and counts as not
// stopped.
bool Terminal::stopped() const {
    if (!status_.running) return false;
    std::ifstream in("/proc/" + std::to_string(programPid_) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    const std::size_t nameEnd = stat.rfind(')'); // the name may hold anything
    return nameEnd != std::string::npos && nameEnd + 2 < stat.size() &&
           (stat[nameEnd + 2] == 'T' || stat[nameEnd + 2] == 't');
}

testing::AssertionResult Terminal::waitForStop(std::chrono::milliseconds timeout) {
    // A stop writes nothing, so the state is asked again in short steps.
    const auto deadline = Clock::now() + timeout;
    while (!stopped()) {
        if (!running())
            return testing::AssertionFailure() << "the program ended instead of stopping\n"
                                               << screenDump();
        if (Clock::now() >= deadline)
            return testing::AssertionFailure()
                   << "the program did not stop within " << timeout.count() << " ms\n"
                   << screenDump();
        readOutput(5);
    }
    return testing::AssertionSuccess();
}

void Terminal::bringToForeground() {
    if (programPid_ == pid_) throw std::runtime_error("the program is no job of a shell");
    if (running()) kill(pid_, SIGUSR1);
}

// Waits for output or the child's end, whichever is first, then takes all output there is. False
// means only that no bytes came: the time may have run out, a signal may have interrupted poll(),
// or the child may have ended, so callers check their own condition again.
bool Terminal::readOutput(int timeoutMs) {
    pollfd fds[2];
    nfds_t count = 0;
    const int masterAt = master_ >= 0 ? static_cast<int>(count++) : -1;
    if (masterAt >= 0) fds[masterAt] = {master_, POLLIN, 0};
    const bool watchChild = pidfd_ >= 0 && status_.running;
    const int childAt = watchChild ? static_cast<int>(count++) : -1;
    if (childAt >= 0) fds[childAt] = {pidfd_, POLLIN, 0};
    // Without a process descriptor the end of the program shows only by asking again.
    if (!watchChild && status_.running) timeoutMs = std::min(timeoutMs, 20);
    const int r = poll(fds, count, timeoutMs);
    if (r > 0 && childAt >= 0 && fds[childAt].revents != 0) reap(WNOHANG);
    if (r <= 0 || masterAt < 0 || !(fds[masterAt].revents & POLLIN)) return false;
    bool any = false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The emulator may answer a query from this chunk at once through writeToMaster, before
        // the next read.
        vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
        raw_.append(buf, static_cast<std::size_t>(n));
        any = true;
    }
    return any;
}

// Keeps reading for the whole of upTo, and past it as long as output still arrives. With zero it
// takes just what is already waiting.
void Terminal::pump(std::chrono::milliseconds upTo) {
    const auto deadline = Clock::now() + upTo;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const bool got = readOutput(static_cast<int>(std::max<long long>(left.count(), 0)));
        if (!got && Clock::now() >= deadline) return;
    }
}

// The deadline covers the whole text, not each write. A partial write is normal: the sent part is
// cut off and the rest tried again.
void Terminal::type(std::string_view bytes) {
    if (master_ < 0) throw std::runtime_error("the terminal is closed");
    const auto deadline = Clock::now() + kDefaultTimeout;
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) throw systemError("write to pty");
        if (Clock::now() >= deadline)
            throw std::runtime_error("the program takes no more input\n" + screenDump());
        // The input queue is full: let the program's output flow meanwhile.
        readOutput(10);
    }
}

std::string Terminal::rowText(int row) const {
    std::string out;
    if (row < 1 || row > rows_) return out;
    for (int col = 0; col < columns_; ++col) {
        VTermScreenCell c;
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &c);
        if (c.chars[0] == 0xFFFFFFFFu) continue; // right half of a wide character
        if (c.chars[0] == 0) {
            out += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
            appendUtf8(out, c.chars[i]);
    }
    // Trailing blanks are cut, so tests cannot see them here. For "ab  " the last other character
    // is at 1 and 2 characters stay; on a blank row npos + 1 wraps to 0 and nothing stays.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// Columns and rows count from 1, and a place outside the window gives a default Cell. Unlike
// rowText(), which skips the right half of a wide character, this reports it as a blank.
Cell Terminal::cell(int column, int row) const {
    Cell out;
    if (column < 1 || column > columns_ || row < 1 || row > rows_) return out;
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    if (c.chars[0] == 0 || c.chars[0] == 0xFFFFFFFFu) {
        out.text = " ";
    } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
            appendUtf8(out.text, c.chars[i]);
    }
    out.foreground = colorValue(c.fg, true);
    out.background = colorValue(c.bg, false);
    out.bold = c.attrs.bold;
    out.reverse = c.attrs.reverse;
    return out;
}

int Terminal::cursorColumn() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int Terminal::cursorRow() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

std::string Terminal::screenDump() const {
    std::ostringstream out;
    out << "screen " << columns_ << "x" << rows_ << ", cursor at column " << cursorColumn()
        << ", row " << cursorRow() << ", program " << status_.describe() << "\n";
    for (int row = 1; row <= rows_; ++row) {
        out << (row < 10 ? " " : "") << row << "|" << rowText(row) << "\n";
    }
    return out.str();
}

testing::AssertionResult Terminal::waitFor(const std::function<bool()>& condition,
                                           const std::string& what,
                                           std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Tested before the clock, so even a zero timeout checks once. The condition runs again
        // after every read and must bear being repeated.
        if (condition()) return testing::AssertionSuccess();
        if (!running()) {
            pump(); // all the program wrote before it ended
            if (condition()) return testing::AssertionSuccess();
            return testing::AssertionFailure()
                   << "the program ended while waiting for " << what << "\n"
                   << screenDump();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return testing::AssertionFailure()
                   << "timed out after " << timeout.count() << " ms waiting for " << what << "\n"
                   << screenDump();
        // What no output shows (the tty's mode, a stop) is asked again in short steps.
        readOutput(static_cast<int>(std::min<long long>(left.count(), 20)));
    }
}

testing::AssertionResult Terminal::waitForText(int row, std::string_view text,
                                               std::chrono::milliseconds timeout) {
    return waitFor([&] { return rowText(row).find(text) != std::string::npos; },
                   "row " + std::to_string(row) + " to contain \"" + std::string(text) + "\"",
                   timeout);
}

testing::AssertionResult Terminal::waitForRow(int row, std::string_view wholeRow,
                                              std::chrono::milliseconds timeout) {
    // rowText() cuts trailing blanks, so a wholeRow that ends in a space can never match.
    return waitFor([&] { return rowText(row) == wholeRow; },
                   "row " + std::to_string(row) + " to be \"" + std::string(wholeRow) + "\"",
                   timeout);
}

testing::AssertionResult Terminal::waitForTextAnywhere(std::string_view text,
                                                       std::chrono::milliseconds timeout) {
    return waitFor(
        [&] {
            for (int row = 1; row <= rows_; ++row)
                if (rowText(row).find(text) != std::string::npos) return true;
            return false;
        },
        "the screen to contain \"" + std::string(text) + "\"", timeout);
}

testing::AssertionResult Terminal::waitForCursor(int column, int row,
                                                 std::chrono::milliseconds timeout) {
    return waitFor(
        [&] { return cursorColumn() == column && cursorRow() == row; },
        "the cursor at column " + std::to_string(column) + ", row " + std::to_string(row), timeout);
}

testing::AssertionResult Terminal::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (running()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return testing::AssertionFailure()
                   << "the program did not end within " << timeout.count() << " ms\n"
                   << screenDump();
        // Output is read during the wait because a program blocked on a full tty buffer would
        // never reach its end. The full remaining time is fine: the child's end wakes poll(), or
        // readOutput() shortens the step itself.
        readOutput(static_cast<int>(left.count()));
    }
    pump();
    return testing::AssertionSuccess();
}

termios Terminal::currentMode() const {
    termios t{};
    if (tcgetattr(slave_, &t) != 0) throw systemError("tcgetattr");
    return t;
}

void Terminal::setMode(const termios& mode) {
    if (tcsetattr(slave_, TCSANOW, &mode) != 0) throw systemError("tcsetattr");
}

// Returns once the emulator has seen the text. With ONLCR "a\n" is 2 bytes written and 3 read
// back, so waiting for 2 more in raw_ is a lower bound. The program's own output would count as
// well, so it should be stopped meanwhile.
void Terminal::writeAsShell(std::string_view bytes) {
    if (master_ < 0) throw std::runtime_error("the terminal is closed");
    // Output processing only adds bytes (CR before LF), so at least as many come back.
    const std::size_t expected = raw_.size() + bytes.size();
    const auto deadline = Clock::now() + kDefaultTimeout;
    while (!bytes.empty()) {
        const ssize_t n = ::write(slave_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) throw systemError("write to the tty");
        if (Clock::now() >= deadline) throw std::runtime_error("the tty takes no more output");
        readOutput(10);
    }
    while (raw_.size() < expected) {
        if (Clock::now() >= deadline)
            throw std::runtime_error("the shell's output did not come back\n" + screenDump());
        readOutput(10);
    }
}

void Terminal::resize(int columns, int rows) {
    // Output written for the old size is laid out first. After the ioctl nothing is read until the
    // emulator has the new size too, so the program's redraw meets the right window.
    pump();
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0) throw systemError("TIOCSWINSZ");
    vterm_set_size(vt_, rows, columns);
    columns_ = columns;
    rows_ = rows;
}

void Terminal::setTerminalNonBlocking() {
    // login_tty gave the child this very description as 0, 1 and 2.
    const int flags = fcntl(slave_, F_GETFL);
    if (flags < 0 || fcntl(slave_, F_SETFL, flags | O_NONBLOCK) != 0) throw systemError("fcntl");
}

// Closing the master hangs up the terminal for the program. From then on type() and writeAsShell()
// throw, while readOutput() still watches for the child's end.
void Terminal::closeTerminal() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

// Compares field by field, so a failure can name what differs: c_lflag 0x3 expected and 0x1 found
// gives differing bits 0x2. All differences are collected before the result is made.
testing::AssertionResult sameMode(const termios& expected, const termios& actual) {
    std::ostringstream diff;
    auto flags = [&diff](const char* name, tcflag_t e, tcflag_t a) {
        if (e != a)
            diff << "  " << name << ": expected 0x" << std::hex << e << ", actual 0x" << a
                 << " (bits differing 0x" << (e ^ a) << ")" << std::dec << "\n";
    };
    flags("c_iflag", expected.c_iflag, actual.c_iflag);
    flags("c_oflag", expected.c_oflag, actual.c_oflag);
    flags("c_cflag", expected.c_cflag, actual.c_cflag);
    flags("c_lflag", expected.c_lflag, actual.c_lflag);
    for (int i = 0; i < NCCS; ++i)
        if (expected.c_cc[i] != actual.c_cc[i])
            diff << "  c_cc[" << i << "]: expected " << int(expected.c_cc[i]) << ", actual "
                 << int(actual.c_cc[i]) << "\n";
    if (cfgetispeed(&expected) != cfgetispeed(&actual) ||
        cfgetospeed(&expected) != cfgetospeed(&actual))
        diff << "  speeds differ\n";
    if (diff.str().empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "tty modes differ:\n" << diff.str();
}

} // namespace pty
