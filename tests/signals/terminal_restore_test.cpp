// The real program on a pseudo-terminal, ended by a signal while it waits for a key
// (every wait of the program blocks in the same read of the terminal): the terminal's
// mode must be as it was before the program started, and the program must end by that
// very signal. One table: the signals sent from outside, and those typed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pty/pty_harness.h"
#include "support/temp_dir.h"

namespace {

struct Case {
    const char* name;
    int signal;        // the signal that must end the program
    const char* typed; // typed on the terminal instead of sent, or nullptr
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class TerminalGivenBack : public testing::TestWithParam<Case> {};

TEST_P(TerminalGivenBack, ModeRestoredAndEndedBySignal) {
    const Case c = GetParam();
    TempDir folder; // a core dump after SIGQUIT lands here too
    folder.write("data.txt", "120 340 Budapest\r\n");
    pty::Options options;
    options.workingDirectory = folder.path().string();
    pty::Terminal t(TALLY_BIN, {}, options);

    ASSERT_TRUE(t.waitForTextAnywhere("A f\u00e1jl neve:"));
    t.type("data.txt\r");
    ASSERT_TRUE(t.waitForTextAnywhere("Van m\u00e9g tov\u00e1bbi f\u00e1jl? (I/.)"));
    // The program has the terminal in its own mode now, so the check below means something.
    ASSERT_FALSE(pty::sameMode(t.modeBefore(), t.currentMode()));

    if (c.typed != nullptr) {
        t.type(c.typed);
    } else {
        t.sendSignal(c.signal);
    }
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().signalled) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().signal, c.signal) << t.exitStatus().describe();
    EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode()));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalGivenBack,
    testing::Values(Case{"SIGINT", SIGINT, nullptr}, Case{"SIGTERM", SIGTERM, nullptr},
                    Case{"SIGHUP", SIGHUP, nullptr}, Case{"SIGQUIT", SIGQUIT, nullptr},
                    Case{"CtrlC", SIGINT, "\x03"}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

} // namespace
