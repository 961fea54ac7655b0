// The real program on a pseudo-terminal, ended by a signal while it waits: during a key
// wait, during line input and while records are typed for an empty name. Each time the
// terminal's mode must be as it was before the program started, and the program must
// end by that very signal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pty/pty_harness.h"

namespace {

enum class State { KeyWait, LineInput, TypedRecords };

struct Case {
    State state;
    int signal;
    bool typed; // Ctrl+C typed on the terminal instead of a signal sent
};

std::string nameOf(const Case& c) {
    const char* state = c.state == State::KeyWait     ? "KeyWait"
                        : c.state == State::LineInput ? "LineInput"
                                                      : "TypedRecords";
    std::string sig = c.typed               ? "CtrlC"
                      : c.signal == SIGINT  ? "SIGINT"
                      : c.signal == SIGTERM ? "SIGTERM"
                      : c.signal == SIGHUP  ? "SIGHUP"
                                            : "SIGQUIT";
    return std::string(state) + "_" + sig;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << nameOf(c);
}

// A working folder with one data file; a core dump after SIGQUIT lands here too.
class Folder {
  public:
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tally-signals-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        std::ofstream(path / "data.txt") << "120 340 Budapest\r\n";
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

class TerminalGivenBack : public testing::TestWithParam<Case> {};

TEST_P(TerminalGivenBack, ModeRestoredAndEndedBySignal) {
    const Case c = GetParam();
    Folder folder;
    pty::Options options;
    options.workingDirectory = folder.path.string();
    pty::Terminal t(TALLY_BIN, {}, options);

    ASSERT_TRUE(t.waitForTextAnywhere("A f\u00e1jl neve:"));
    switch (c.state) {
    case State::KeyWait:
        t.type("data.txt\r");
        ASSERT_TRUE(t.waitForTextAnywhere("Van m\u00e9g tov\u00e1bbi f\u00e1jl? (I/.)"));
        break;
    case State::LineInput:
        t.type("half a na");
        ASSERT_TRUE(t.waitForTextAnywhere("A f\u00e1jl neve:half a na"));
        break;
    case State::TypedRecords:
        t.type("\r");
        t.type("1 2 Town\r");
        t.type("3 4 Cit");
        ASSERT_TRUE(t.waitForTextAnywhere("3 4 Cit"));
        break;
    }
    // The program has the terminal in its own mode now, so the check below means something.
    ASSERT_FALSE(pty::sameMode(t.modeBefore(), t.currentMode()));

    if (c.typed) {
        t.type("\x03");
    } else {
        t.sendSignal(c.signal);
    }
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().signalled) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().signal, c.signal) << t.exitStatus().describe();
    EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode()));
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (State s : {State::KeyWait, State::LineInput, State::TypedRecords}) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) cases.push_back({s, sig, false});
        cases.push_back({s, SIGINT, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalGivenBack, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case>& p) { return nameOf(p.param); });

} // namespace
