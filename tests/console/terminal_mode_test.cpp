// Raw mode on a pseudo-terminal, and the mode and colours given back on a normal end and
// when a signal ends the process; the terminal taken again on a continue.
#include "console/src/terminal_mode.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "pipe_fixture.h"

namespace {

struct Pty {
    Pty() {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        ::tcgetattr(slave, &cooked);
    }
    ~Pty() {
        ::close(slave);
        ::close(master);
    }
    termios now() const {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }
    int master = -1;
    int slave = -1;
    termios cooked{};
};

bool sameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VSUSP] == b.c_cc[VSUSP] && a.c_cc[VMIN] == b.c_cc[VMIN];
}

TEST(TerminalMode, RawModeKeepsInterruptButNotQuitSuspendOrFlowControl) {
    termios cooked{};
    cooked.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE;
    cooked.c_iflag = ICRNL | IXON | BRKINT;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_cc[VINTR] = 3;
    cooked.c_cc[VQUIT] = 28;
    cooked.c_cc[VSUSP] = 26;
    const termios raw = console::rawModeFrom(cooked);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cc[VINTR], 3);
    EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE); // Ctrl+\\ arrives as 28
    EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
}

// The terminal's own line mode, editing and all, with only the quit and suspend characters
// off.
TEST(TerminalMode, LineModeTurnsOffOnlyQuitAndSuspend) {
    Pty pty;
    const termios line = console::lineModeFrom(pty.cooked);
    EXPECT_EQ(line.c_cc[VQUIT], _POSIX_VDISABLE);
    EXPECT_EQ(line.c_cc[VSUSP], _POSIX_VDISABLE);
    termios rest = line;
    rest.c_cc[VQUIT] = pty.cooked.c_cc[VQUIT];
    rest.c_cc[VSUSP] = pty.cooked.c_cc[VSUSP];
    EXPECT_EQ(std::memcmp(&rest, &pty.cooked, sizeof rest), 0);
}

TEST(TerminalMode, NotATerminalIsLeftAlone) {
    console_test::OutputFile f;
    EXPECT_FALSE(console::enterRawMode(f.fd));
    EXPECT_FALSE(console::enterLineMode(f.fd));
    console::leaveTerminalMode(); // harmless without a saved mode
}

TEST(TerminalMode, EnteredAndGivenBack) {
    struct Case {
        const char* name;
        bool (*enter)(int);
        termios (*modeFrom)(const termios&);
    };
    for (const Case& c : {Case{"raw", console::enterRawMode, console::rawModeFrom},
                          Case{"line", console::enterLineMode, console::lineModeFrom}}) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(c.enter(pty.slave));
        EXPECT_TRUE(sameMode(pty.now(), c.modeFrom(pty.cooked)));
        EXPECT_FALSE(sameMode(pty.now(), pty.cooked));
        console::leaveTerminalMode();
        EXPECT_TRUE(sameMode(pty.now(), pty.cooked));
        console::leaveTerminalMode();
        EXPECT_TRUE(sameMode(pty.now(), pty.cooked));
    }
}

// The bytes written to the terminal up to now: a marker is written after them and read back.
std::string sentSoFar(const Pty& pty) {
    if (::write(pty.slave, "|", 1) != 1) throw std::runtime_error("write failed");
    std::string sent;
    for (;;) {
        pollfd p{pty.master, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) throw std::runtime_error("nothing came back");
        char c;
        if (::read(pty.master, &c, 1) != 1) throw std::runtime_error("read failed");
        if (c == '|') return sent;
        sent += c;
    }
}

// SGR 0 goes out when the terminal is given back, and only when the program set colours:
// without any, no colour sequence at all (a run without colours stays so).
TEST(TerminalMode, ColoursResetOnlyWhenTheProgramSetThem) {
    Pty pty;
    console::noteProgramColors(pty.slave); // not in raw mode: nothing to give back later
    ASSERT_TRUE(console::enterRawMode(pty.slave));
    console::leaveTerminalMode();
    EXPECT_EQ(sentSoFar(pty), "");

    ASSERT_TRUE(console::enterRawMode(pty.slave));
    console::noteProgramColors(pty.slave);
    console::leaveTerminalMode();
    console::leaveTerminalMode();
    EXPECT_EQ(sentSoFar(pty), "\x1b[0m");
    EXPECT_TRUE(sameMode(pty.now(), pty.cooked));
}

// The same in a handler: restore the mode, reset the colours when set, end by the signal.
TEST(TerminalMode, SignalGivesModeAndColoursBackAndEndsTheProcess) {
    for (const bool colours : {false, true}) {
        Pty pty;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!console::enterRawMode(pty.slave)) ::_exit(3);
            if (colours) console::noteProgramColors(pty.slave);
            ::raise(SIGTERM);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_TRUE(sameMode(pty.now(), pty.cooked));
        EXPECT_EQ(sentSoFar(pty), colours ? "\x1b[0m" : "") << colours;
    }
}

// A signal ignored when the program started stays ignored: it neither ends the process
// nor touches the terminal. The dispositions are as before once the mode is given back.
TEST(TerminalMode, IgnoredSignalsStayIgnored) {
    Pty pty;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int ignored[] = {SIGHUP, SIGPIPE, SIGUSR1, SIGALRM, SIGRTMIN + 3};
        for (int sig : ignored) ::signal(sig, SIG_IGN);
        if (!console::enterRawMode(pty.slave)) ::_exit(3);
        for (int sig : ignored) ::raise(sig);
        struct sigaction usr2 {};
        ::sigaction(SIGUSR2, nullptr, &usr2);
        if (usr2.sa_handler == SIG_DFL) ::_exit(4); // not ignored: handled in raw mode
        console::leaveTerminalMode();
        ::sigaction(SIGUSR2, nullptr, &usr2);
        if (usr2.sa_handler != SIG_DFL) ::_exit(5);
        for (int sig : ignored) {
            struct sigaction now {};
            ::sigaction(sig, nullptr, &now);
            if (now.sa_handler != SIG_IGN) ::_exit(6);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(sameMode(pty.now(), pty.cooked));
}

// SIGCONT takes the terminal again, whatever mode the shell left it in, and the wait is
// told once.
TEST(TerminalMode, ContinueTakesTheTerminalAgainAndTellsTheWait) {
    Pty pty;
    ASSERT_TRUE(console::enterRawMode(pty.slave));
    const termios raw = pty.now();
    ::tcsetattr(pty.slave, TCSANOW, &pty.cooked); // the shell's mode while stopped
    EXPECT_FALSE(console::takeResumed());
    ::raise(SIGCONT);
    EXPECT_TRUE(sameMode(pty.now(), raw));
    EXPECT_EQ(console::waitForInput(pty.slave, -1), console::WaitResult::Resumed);
    EXPECT_FALSE(console::takeResumed());
    EXPECT_EQ(console::waitForInput(pty.slave, 10), console::WaitResult::TimedOut);
    ::raise(SIGCONT);
    EXPECT_TRUE(console::takeResumed());
    EXPECT_EQ(::write(pty.master, "k", 1), 1);
    EXPECT_EQ(console::waitForInput(pty.slave, 5000), console::WaitResult::Input);

    console::leaveTerminalMode();
    ::tcsetattr(pty.slave, TCSANOW, &pty.cooked);
    ::raise(SIGCONT); // the default again: nothing happens
    EXPECT_TRUE(sameMode(pty.now(), pty.cooked));
    EXPECT_FALSE(console::takeResumed());
}

} // namespace
