// Input that never ends a line (tally < /dev/zero, or an answer that goes on for ever):
// the program keeps what line input keeps and drops the rest as it comes, so it reads on
// in constant memory until it is stopped, as cat would.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "support/program_run.h"

namespace {

using namespace std::chrono_literals;

// Growth of the peak resident set over a run that reads nothing; the sanitizers make the
// baseline large, the growth is what the input costs.
constexpr long kAllowedGrowthKb = 16 * 1024;
// Input read before the program is stopped, many times what any buffer holds.
constexpr long long kEnoughBytes = 64ll << 20;

TEST(EndlessInput, LineWithoutEndRunsInConstantMemory) {
    std::signal(SIGPIPE, SIG_IGN); // the writer sees EPIPE once the program is gone
    TempDir dir;
    dir.write("data.txt", "1 2 A\n");
    const support::ProgramRun tiny = support::runProgram(TALLY_BIN, dir, "");
    ASSERT_EQ(tiny.end.exitCode, 0);

    struct Case {
        const char* what;
        std::string start; // before the endless line
        char filler;
    };
    const Case cases[] = {
        {"the file name (tally < /dev/zero)", "", '\0'},
        {"the answer to a key wait", "data.txt\n", 'x'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::Pipe in;
        const int err = ::open((dir.path() / ".errors").c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(err, 0);
        ASSERT_GE(out, 0);
        support::Started s = support::startWith(TALLY_BIN, dir.path(), in.read, out, err);
        ::close(err);
        ::close(out);
        in.closeRead();
        std::atomic<long long> written{0};
        std::thread writer([&] {
            std::string block = c.start + std::string(64 * 1024, c.filler);
            for (;;) {
                const ssize_t n = ::write(in.write, block.data(), block.size());
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                written += n;
                block.assign(64 * 1024, c.filler);
            }
        });
        const support::Finished end = support::finish(s, 2s); // the writer then sees EPIPE
        writer.join();
        std::printf("%s: %lld MB read, peak resident set %ld kB (a run without input: %ld kB)\n",
                    c.what, written.load() >> 20, end.peakRssKb, tiny.end.peakRssKb);
        EXPECT_TRUE(end.timedOut) << "ended by itself: exit code " << end.exitCode << ", signal "
                                  << end.signal << "\n"
                                  << dir.read(".errors");
        EXPECT_GT(written.load(), kEnoughBytes);
        EXPECT_LT(end.peakRssKb - tiny.end.peakRssKb, kAllowedGrowthKb);
    }
}

} // namespace
