// Batch mode's progress line on a real terminal, as a shell's job: cut to the terminal's
// width, never drawn from the background or into records typed for "-", and blanked on a
// stop or an end by a signal. The run is kept going by a FIFO the test writes records
// into, a few at a time.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pty/pty_harness.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// ThreadSanitizer holds a signal back until the call its thread blocks in returns, and the
// handlers let a read restart (SA_RESTART): while the FIFO is quiet the handler never runs
// there, so the runs that wait for one are left out under it.
constexpr bool kSignalsHeldBack = support::kThreadSanitized;
#define SKIP_WHERE_SIGNALS_ARE_HELD_BACK()                                                         \
    if (kSignalsHeldBack) GTEST_SKIP() << "ThreadSanitizer holds the signal back"

// What every drawing of the line holds, and its end.
const std::string kDone = " f\u00e1jl k\u00e9sz";
const std::string kRate = "MB/s";

std::size_t characters(const std::string& utf8) {
    std::size_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

class ProgressOnTerminal : public testing::Test {
  protected:
    void SetUp() override {
        dir.write("west.txt", "150 95 Gyor\n310 280 Debrecen\n");
        ASSERT_EQ(::mkfifo((dir.path() / "slow").c_str(), 0600), 0);
    }
    void TearDown() override { endRecords(); }

    pty::Options options(int columns = 80) const {
        pty::Options o;
        o.workingDirectory = dir.path().string();
        o.jobControl = true;
        o.columns = columns;
        return o;
    }
    // A record into the FIFO every tenth of a second, the screen read meanwhile. The FIFO
    // is opened once the program runs (the stand-in shell, a fork, would hold it open too)
    // for reading and writing, so the open never waits and the reader meets its end only
    // once it is closed.
    void feed(pty::Terminal& t, int records) {
        if (writer < 0) writer = ::open((dir.path() / "slow").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        for (int i = 0; i < records; ++i) {
            const std::string line = std::to_string(i) + " 1 City" + std::to_string(i) + "\n";
            ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            t.pump(100ms);
        }
    }
    void endRecords() {
        if (writer >= 0) ::close(writer);
        writer = -1;
    }
    // The rows that show anything of the line.
    static int rowsWithTheLine(const pty::Terminal& t) {
        int n = 0;
        for (int y = 1; y <= t.rows(); ++y) {
            const std::string row = t.rowText(y);
            n += row.find(kDone) != std::string::npos || row.find(kRate) != std::string::npos ||
                 row.find("rekord") != std::string::npos;
        }
        return n;
    }

    TempDir dir;
    int writer = -1;
};

// 25 columns: the line (some 37 characters) would wrap, each drawing leaving a row behind.
TEST_F(ProgressOnTerminal, CutToTheTerminalsWidth) {
    pty::Terminal t(TALLY_BIN, {"--format=csv", "west.txt", "slow"}, options(25));
    feed(t, 15);
    ASSERT_TRUE(t.waitForTextAnywhere("1/2" + kDone));
    EXPECT_EQ(rowsWithTheLine(t), 1) << t.screenDump();
    const std::string row = t.rowText(t.cursorRow());
    EXPECT_EQ(row.rfind("1/2" + kDone, 0), 0u) << t.screenDump();
    EXPECT_LE(characters(row), 24u) << row;
    endRecords();
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
    EXPECT_EQ(rowsWithTheLine(t), 0) << t.screenDump();
}

// Started in the background (`tally ... &`), it may write its reports there, but the line
// would stand over the shell's prompt and what is typed into it.
TEST_F(ProgressOnTerminal, NeverDrawnFromTheBackground) {
    pty::Options o = options();
    o.startInBackground = true;
    pty::Terminal t(TALLY_BIN, {"--format=csv", "west.txt", "slow"}, o);
    feed(t, 12);
    endRecords();
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
    EXPECT_NE(t.rawOutput().find("City11,11,1"), std::string::npos) << t.screenDump();
    EXPECT_EQ(t.rawOutput().find(kDone), std::string::npos) << t.screenDump();
}

// Records for "-" typed on the terminal the line is on: the line stays away while they are
// (once they end, the run's last moment may show it).
TEST_F(ProgressOnTerminal, NotDrawnIntoRecordsTypedForStandardInput) {
    pty::Terminal t(TALLY_BIN, {"--format=csv", "west.txt", "-"}, options());
    for (int i = 0; i < 12; ++i) {
        t.type(std::to_string(i) + " 2 Typed" + std::to_string(i) + "\r");
        t.pump(100ms);
    }
    ASSERT_TRUE(t.waitForTextAnywhere("11 2 Typed11"));
    const std::size_t typed = t.rawOutput().size();
    t.type("\x04"); // the end of the input
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
    EXPECT_NE(t.rawOutput().find("Typed11,11,2"), std::string::npos) << t.screenDump();
    EXPECT_EQ(t.rawOutput().substr(0, typed).find(kDone), std::string::npos) << t.screenDump();
}

// Ctrl+Z: the line and the "^Z" after it are blanked before the stop; in the foreground
// again it comes back, and goes at the end.
TEST_F(ProgressOnTerminal, BlankedOnCtrlZAndBackAfterFg) {
    SKIP_WHERE_SIGNALS_ARE_HELD_BACK();
    pty::Terminal t(TALLY_BIN, {"--format=csv", "west.txt", "slow"}, options());
    feed(t, 8);
    ASSERT_TRUE(t.waitForTextAnywhere(kDone));
    t.type("\x1a");
    ASSERT_TRUE(t.waitForStop());
    ASSERT_TRUE(t.waitFor([&] { return rowsWithTheLine(t) == 0; }, "the line blanked"));
    EXPECT_EQ(t.rowText(t.cursorRow()), "") << "no ^Z left either";
    t.bringToForeground();
    feed(t, 5);
    ASSERT_TRUE(t.waitForTextAnywhere(kDone));
    endRecords();
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
    EXPECT_EQ(rowsWithTheLine(t), 0) << t.screenDump();
}

// A stop that cannot be caught leaves the line; the continue blanks it.
TEST_F(ProgressOnTerminal, BlankedAtTheContinueAfterSigstop) {
    SKIP_WHERE_SIGNALS_ARE_HELD_BACK();
    pty::Terminal t(TALLY_BIN, {"--format=csv", "west.txt", "slow"}, options());
    feed(t, 8);
    ASSERT_TRUE(t.waitForTextAnywhere(kDone));
    t.sendSignal(SIGSTOP);
    ASSERT_TRUE(t.waitForStop());
    t.sendSignal(SIGCONT);
    ASSERT_TRUE(t.waitFor([&] { return rowsWithTheLine(t) == 0; }, "the line blanked"));
    endRecords();
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
}

// Ended by Ctrl+C or another signal sent to end it: the line is blanked on the way out.
TEST_F(ProgressOnTerminal, BlankedWhenASignalEndsTheRun) {
    SKIP_WHERE_SIGNALS_ARE_HELD_BACK();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        pty::Terminal t(TALLY_BIN, {"--format=csv", "west.txt", "slow"}, options());
        feed(t, 8);
        ASSERT_TRUE(t.waitForTextAnywhere(kDone));
        if (signal == SIGINT) {
            t.type("\x03"); // echoed as ^C after the line
        } else {
            t.sendSignal(signal);
        }
        ASSERT_TRUE(t.waitForExit());
        EXPECT_TRUE(t.exitStatus().signalled && t.exitStatus().signal == signal)
            << t.exitStatus().describe();
        EXPECT_EQ(rowsWithTheLine(t), 0) << t.screenDump();
        EXPECT_EQ(t.rowText(t.cursorRow()), "") << t.screenDump();
    }
}

} // namespace
