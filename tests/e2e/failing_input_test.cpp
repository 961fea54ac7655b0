// Stream mode whose standard input fails: a terminal's line, read while its other side
// goes away (the read in progress fails with EIO), with standard output a file. The
// failure ends the run with exit code 2 and a line on standard error; nothing of a
// half-read answer is acted on.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pty.h>
#include <string>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "support/program_run.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace shown::stream; // the texts as the stream shows them

// The program sleeps in a read of its standard input.
bool waitsInARead(pid_t pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    const std::string call{std::istreambuf_iterator<char>(syscall), {}};
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string state{std::istreambuf_iterator<char>(stat), {}};
    const std::size_t nameEnd = state.rfind(')');
    return call.starts_with(std::to_string(SYS_read) + " 0x0 ") && nameEnd != std::string::npos &&
           state.compare(nameEnd + 2, 1, "S") == 0;
}

struct Case {
    const char* name;
    const char* typed; // before the terminal goes
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class FailingInput : public testing::TestWithParam<Case> {};

TEST_P(FailingInput, EndsWithExitCode2AndAMessage) {
    TempDir dir;
    dir.write("data.txt", "1 2 A\n");
    int master = -1;
    int slave = -1;
    termios raw{};
    cfmakeraw(&raw); // each byte is read as it comes: an answer can be read in part
    ASSERT_EQ(::openpty(&master, &slave, nullptr, &raw, nullptr), 0);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    const int out = ::open((dir.path() / "output").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err = ::open((dir.path() / "errors").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    support::Started s = support::startWith(TALLY_BIN, dir.path(), slave, out, err);
    ::close(slave);
    ::close(out);
    ::close(err);

    const std::string typed = GetParam().typed;
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const std::string shown = kHeader + kPrompt + "data.txt\n\n" + shown::kQuestion;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (dir.read("output") != shown || !waitsInARead(s.pid)) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << dir.read("output");
        std::this_thread::sleep_for(5ms);
    }
    ::close(master);

    const support::Finished end = support::finish(s, 20s);
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.exitCode, 2);
    EXPECT_EQ(dir.read("errors"),
              "tally: a bemenet nem olvashat\u00f3: " + std::string(std::strerror(EIO)) + "\n");
    EXPECT_EQ(dir.read("output"), shown);
}

INSTANTIATE_TEST_SUITE_P(Answers, FailingInput,
                         testing::Values(Case{"AfterAWholeAnswer", "data.txt\n"},
                                         Case{"InTheMiddleOfAnAnswer", "data.txt\nI"}),
                         [](const testing::TestParamInfo<Case>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
