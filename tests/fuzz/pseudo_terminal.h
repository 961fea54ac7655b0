// A pseudo-terminal for the targets that drive the console's terminal code in-process.
// The program's side is a terminal of a size the target sets, but no process's
// controlling one, so no job control reaches it (the process counts as in its
// foreground); what is written there is read back on the other side, output passed
// through as written (no post-processing) until a target sets another mode. Kept open for
// the whole fuzzing run. Linux only.
//
// libFuzzer's time-out tick (SIGALRM) has a handler without SA_RESTART, so any call here
// may fail with EINTR, a write to the terminal even when it has room: each is made again.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "fuzz_check.h"

template <typename Call> auto madeAgainIfInterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

class PseudoTerminal {
  public:
    PseudoTerminal() {
        master_ = aboveTheStandardOnes(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK));
        FUZZ_REQUIRE(grantpt(master_) == 0 && unlockpt(master_) == 0);
        const char* const name = ptsname(master_);
        FUZZ_REQUIRE(name != nullptr);
        slave_ = aboveTheStandardOnes(open(name, O_RDWR | O_NOCTTY));
        termios mode{};
        FUZZ_REQUIRE(tcgetattr(slave_, &mode) == 0);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        setMode(mode);
        FUZZ_REQUIRE(tcgetattr(slave_, &usual_) == 0);
    }
    ~PseudoTerminal() {
        close(slave_);
        close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The program's side.
    int terminal() const { return slave_; }

    // The mode it had at the start, and the size: 0 columns or rows is a size not known.
    void reset(unsigned columns, unsigned rows) {
        setMode(usual_);
        FUZZ_REQUIRE(madeAgainIfInterrupted([&] { return tcflush(slave_, TCIOFLUSH); }) == 0);
        resize(columns, rows);
        written();
    }
    void resize(unsigned columns, unsigned rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        FUZZ_REQUIRE(madeAgainIfInterrupted([&] { return ioctl(master_, TIOCSWINSZ, &size); }) ==
                     0);
    }
    void setMode(const termios& mode) {
        FUZZ_REQUIRE(madeAgainIfInterrupted([&] { return tcsetattr(slave_, TCSANOW, &mode); }) ==
                     0);
    }

    // Bytes typed on the terminal.
    void type(std::string_view bytes) {
        FUZZ_REQUIRE(madeAgainIfInterrupted([&] {
                         return ::write(master_, bytes.data(), bytes.size());
                     }) == static_cast<ssize_t>(bytes.size()));
    }

    // What was written on the program's side since the last call. A pseudo-terminal hands
    // bytes over a little later, so a mark is written after them and everything is read
    // up to it: the line's output and the echo of typed bytes never hold byte 1.
    std::string written() {
        constexpr char kMark = '\x01';
        FUZZ_REQUIRE(madeAgainIfInterrupted([&] { return ::write(slave_, &kMark, 1); }) == 1);
        std::string all;
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            FUZZ_REQUIRE(madeAgainIfInterrupted([&] { return poll(&p, 1, 5000); }) == 1);
            char buf[4096];
            const ssize_t n =
                madeAgainIfInterrupted([&] { return ::read(master_, buf, sizeof buf); });
            FUZZ_REQUIRE(n > 0);
            all.append(buf, static_cast<std::size_t>(n));
            if (!all.empty() && all.back() == kMark) {
                all.pop_back();
                return all;
            }
        }
    }

  private:
    // A standard descriptor that was closed is free for the next open; the targets put
    // the terminal on the standard ones themselves.
    static int aboveTheStandardOnes(int fd) {
        FUZZ_REQUIRE(fd >= 0);
        if (fd > STDERR_FILENO) return fd;
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        FUZZ_REQUIRE(moved > STDERR_FILENO);
        close(fd);
        return moved;
    }

    int master_ = -1;
    int slave_ = -1;
    termios usual_{};
};
