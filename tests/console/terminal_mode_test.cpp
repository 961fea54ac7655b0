// Raw mode on a pseudo-terminal, and the mode given back on a normal end and when a
// signal ends the process.
#include "console/src/terminal_mode.h"

#include <csignal>
#include <gtest/gtest.h>
#include <pty.h>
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

TEST(TerminalMode, NotATerminalIsLeftAlone) {
    console_test::OutputFile f;
    EXPECT_FALSE(console::enterRawMode(f.fd));
    console::leaveRawMode(); // harmless without a saved mode
}

TEST(TerminalMode, EnteredAndGivenBack) {
    Pty pty;
    ASSERT_TRUE(console::enterRawMode(pty.slave));
    EXPECT_TRUE(sameMode(pty.now(), console::rawModeFrom(pty.cooked)));
    console::leaveRawMode();
    EXPECT_TRUE(sameMode(pty.now(), pty.cooked));
    console::leaveRawMode();
    EXPECT_TRUE(sameMode(pty.now(), pty.cooked));
}

TEST(TerminalMode, IgnoredHangupStaysIgnored) {
    Pty pty;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGHUP, SIG_IGN);
        if (!console::enterRawMode(pty.slave)) ::_exit(3);
        ::raise(SIGHUP);
        console::leaveRawMode();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(sameMode(pty.now(), pty.cooked));
}

} // namespace
