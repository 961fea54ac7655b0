// The real program on a pseudo-terminal, run as a shell's job, ended by a signal in each
// state it waits in: the terminal's mode must be as it was before the program started, what
// the shell writes next must be in the terminal's own colours, and the program must end by
// that very signal. One table: every signal whose default action ends a process, sent from
// outside, the characters typed, in each state; and some of them on a dumb terminal, whose
// line mode the program changes too (its suspend and quit characters off).
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "pty/pty_harness.h"
#include "pty/terminal_checks.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

struct Signal {
    std::string name;
    int signal;        // the signal that must end the program; 0: the typed bytes are a key
    const char* typed; // typed on the terminal instead of sent, or nullptr
};

void PrintTo(const Signal& s, std::ostream* os) {
    *os << s.name;
}

enum class State {
    KeyWait,       // the question after a merged file
    HalfTypedName, // line input with a name begun
    Continued,     // the key wait again after a stop and a continue
};

const char* stateName(State s) {
    switch (s) {
    case State::KeyWait:
        return "KeyWait";
    case State::HalfTypedName:
        return "HalfTypedName";
    case State::Continued:
        return "Continued";
    }
    return "?";
}

void PrintTo(State s, std::ostream* os) {
    *os << stateName(s);
}

using Case = std::tuple<Signal, State>;

using namespace shown; // the texts as the screen shows them

using pty::expectTerminalGivenBack;

class TerminalGivenBack : public testing::TestWithParam<Case> {
  protected:
    void endInState(const std::vector<std::string>& environment);
};

TEST_P(TerminalGivenBack, ModeAndColoursRestoredAndEndedBySignal) {
    endInState({});
}

class DumbTerminalGivenBack : public TerminalGivenBack {};

TEST_P(DumbTerminalGivenBack, ModeRestoredAndEndedBySignal) {
    endInState({"TERM=dumb"});
}

void TerminalGivenBack::endInState(const std::vector<std::string>& environment) {
    const auto& [sig, state] = GetParam();
    TempDir folder;
    folder.write("data.txt", "120 340 Budapest\r\n");
    pty::Options options;
    options.workingDirectory = folder.path().string();
    options.jobControl = true;
    options.environment = environment;
    pty::Terminal t(TALLY_BIN, {}, options);

    ASSERT_TRUE(t.waitForTextAnywhere(kPrompt));
    if (state == State::HalfTypedName) {
        t.type("da");
        ASSERT_TRUE(t.waitForTextAnywhere(kPrompt + "da"));
    } else {
        t.type("data.txt\r");
        ASSERT_TRUE(t.waitForTextAnywhere(kQuestion));
    }
    if (state == State::Continued) {
        t.sendSignal(SIGTSTP);
        ASSERT_TRUE(t.waitForStop());
        t.sendSignal(SIGCONT);
        ASSERT_TRUE(t.waitFor([&] { return !t.stopped(); }, "the program to go on"));
    }
    // The program has the terminal in its own mode now, so the check below means something.
    ASSERT_TRUE(t.waitFor([&] { return !pty::sameMode(t.modeBefore(), t.currentMode()); },
                          "the terminal in the program's mode"));

    if (sig.typed != nullptr) {
        t.type(sig.typed);
    } else {
        t.sendSignal(sig.signal);
    }
    if (sig.signal == 0) {
        // Not a signal but a key: the wait answers it and the program goes on.
        if (state == State::HalfTypedName) {
            ASSERT_TRUE(t.waitForTextAnywhere(kPrompt + "da\u221f"));
        } else {
            ASSERT_TRUE(t.waitForTextAnywhere(kListTitle));
        }
        EXPECT_TRUE(t.running());
        t.sendSignal(SIGTERM);
        ASSERT_TRUE(t.waitForExit());
        EXPECT_EQ(t.exitStatus().signal, SIGTERM) << t.exitStatus().describe();
        expectTerminalGivenBack(t);
        return;
    }
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().signalled) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().signal, sig.signal) << t.exitStatus().describe();
    expectTerminalGivenBack(t);
}

std::vector<Signal> signals() {
    std::vector<Signal> all = {
        {"SIGINT", SIGINT, nullptr},       {"SIGTERM", SIGTERM, nullptr},
        {"SIGHUP", SIGHUP, nullptr},       {"SIGQUIT", SIGQUIT, nullptr},
        {"SIGUSR1", SIGUSR1, nullptr},     {"SIGUSR2", SIGUSR2, nullptr},
        {"SIGALRM", SIGALRM, nullptr},     {"SIGPIPE", SIGPIPE, nullptr},
        {"SIGXCPU", SIGXCPU, nullptr},     {"SIGXFSZ", SIGXFSZ, nullptr},
        {"SIGVTALRM", SIGVTALRM, nullptr}, {"SIGPROF", SIGPROF, nullptr},
        {"SIGSYS", SIGSYS, nullptr},       {"SIGABRT", SIGABRT, nullptr},
        {"SIGSEGV", SIGSEGV, nullptr},     {"SIGBUS", SIGBUS, nullptr},
        {"SIGFPE", SIGFPE, nullptr},       {"SIGILL", SIGILL, nullptr},
        {"SIGTRAP", SIGTRAP, nullptr},
#ifdef SIGSTKFLT
        {"SIGSTKFLT", SIGSTKFLT, nullptr},
#endif
#ifdef SIGPWR
        {"SIGPWR", SIGPWR, nullptr},
#endif
#ifdef SIGPOLL
        {"SIGPOLL", SIGPOLL, nullptr},
#endif
#ifdef SIGRTMIN
        {"SIGRTMIN", SIGRTMIN, nullptr},   {"SIGRTMIN_1", SIGRTMIN + 1, nullptr},
        {"SIGRTMAX", SIGRTMAX, nullptr},
#endif
        {"CtrlC", SIGINT, "\x03"},         {"CtrlBackslashIsAKey", 0, "\x1c"},
    };
    return all;
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalGivenBack,
                         testing::Combine(testing::ValuesIn(signals()),
                                          testing::Values(State::KeyWait, State::HalfTypedName,
                                                          State::Continued)),
                         [](const testing::TestParamInfo<Case>& p) {
                             return std::get<0>(p.param).name + "_" +
                                    stateName(std::get<1>(p.param));
                         });

INSTANTIATE_TEST_SUITE_P(
    Signals, DumbTerminalGivenBack,
    testing::Combine(
        testing::Values(Signal{"SIGINT", SIGINT, nullptr}, Signal{"SIGTERM", SIGTERM, nullptr},
                        Signal{"SIGHUP", SIGHUP, nullptr}, Signal{"SIGQUIT", SIGQUIT, nullptr},
                        Signal{"SIGSEGV", SIGSEGV, nullptr}, Signal{"CtrlC", SIGINT, "\x03"}),
        testing::Values(State::KeyWait, State::HalfTypedName, State::Continued)),
    [](const testing::TestParamInfo<Case>& p) {
        return std::get<0>(p.param).name + "_" + stateName(std::get<1>(p.param));
    });

} // namespace
