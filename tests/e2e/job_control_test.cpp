// The real program on a pseudo-terminal as a shell's job: started in the background and
// brought to the foreground, stopped and continued with the shell writing meanwhile, and
// the suspend and quit characters in the terminal's own line mode (TERM=dumb).
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "pty/pty_harness.h"
#include "pty/terminal_checks.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

using namespace shown; // the texts as the screen shows them

constexpr int kWhite = 15; // the palette index of the dialogue's bright white

// The mode a shell's line editor keeps the terminal in while it reads a command: no
// echo, no canonical input, a carriage return not taken for a line feed.
termios lineEditorMode() {
    termios t = pty::saneMode();
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    return t;
}

class JobControl : public testing::Test {
  protected:
    void SetUp() override { dir.write("west.txt", "150 95 Gy\x8Br\r\n310 280 Debrecen\r\n"); }
    pty::Options options() const {
        pty::Options o;
        o.workingDirectory = dir.path().string();
        o.jobControl = true;
        return o;
    }
    // Started in the background (`tally &`) with the terminal in `modeAtStart`.
    pty::Options inTheBackground(const termios& modeAtStart) const {
        pty::Options o = options();
        o.startInBackground = true;
        o.mode = modeAtStart;
        return o;
    }
    // Once the job has stopped, the shell sets the terminal's usual mode, as it does
    // before it runs `fg`, and brings the job to the foreground.
    static void bringToForegroundOnceStopped(pty::Terminal& t) {
        ASSERT_TRUE(t.waitForStop());
        t.setMode(pty::saneMode());
        t.bringToForeground();
    }
    TempDir dir;
};

// `tally &` then `fg`: the program's first change of the terminal's mode stops it until it
// is in the foreground, and only then is the mode read that is given back at the end. The
// shell's line editor may have the terminal in its own mode before; it sets the terminal's
// usual mode again before it runs `fg`.
struct BackgroundStart {
    const char* name;
    termios modeAtStart;
};

void PrintTo(const BackgroundStart& c, std::ostream* os) {
    *os << c.name;
}

class StartedInTheBackground : public JobControl,
                               public testing::WithParamInterface<BackgroundStart> {};

TEST_P(StartedInTheBackground, RunsTheScreenDialogueOnceInTheForeground) {
    pty::Terminal t(TALLY_BIN, {}, inTheBackground(GetParam().modeAtStart));
    ASSERT_NO_FATAL_FAILURE(bringToForegroundOnceStopped(t));
    ASSERT_TRUE(t.waitForCursor(13, 4));
    EXPECT_EQ(t.rowText(1), kHeading);
    EXPECT_EQ(t.cell(1, 1).foreground, kWhite) << "not the drawn screen";
    EXPECT_FALSE(t.currentMode().c_lflag & (ICANON | ECHO)) << "not in the program's mode";
    t.type("west.txt\r");
    ASSERT_TRUE(t.waitForRow(6, kQuestion));
    t.type("n");
    ASSERT_TRUE(t.waitForRow(10, " Debrecen: 310 / 280"));
    t.type("   ");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
    EXPECT_TRUE(pty::sameMode(pty::saneMode(), t.currentMode()));
}

INSTANTIATE_TEST_SUITE_P(Modes, StartedInTheBackground,
                         testing::Values(BackgroundStart{"UsualMode", pty::saneMode()},
                                         BackgroundStart{"LineEditorsMode", lineEditorMode()}),
                         [](const testing::TestParamInfo<BackgroundStart>& p) {
                             return std::string(p.param.name);
                         });

// Every cell with its colours, and the cursor: the screen as the user sees it.
std::string screenWithColours(const pty::Terminal& t) {
    std::ostringstream out;
    out << t.screenDump();
    for (int y = 1; y <= t.rows(); ++y) {
        for (int x = 1; x <= t.columns(); ++x) {
            const pty::Cell c = t.cell(x, y);
            out << c.foreground << '/' << c.background << (c.bold ? "b" : "")
                << (c.reverse ? "r" : "") << ' ';
        }
        out << '\n';
    }
    return out.str();
}

// After a stop from outside the shell reports it and takes a command; on the continue the
// program draws its whole screen again, so that nothing of the shell's stays in it, and
// goes on where it was.
struct StopCase {
    const char* name;
    int signal;     // how it is stopped: given the terminal back first (SIGTSTP) or not
    bool inTheList; // in the merged list, scrolled, waiting for its key; else at a name
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StoppedAndContinued : public JobControl, public testing::WithParamInterface<StopCase> {};

TEST_P(StoppedAndContinued, ScreenIsDrawnAgainAsItWas) {
    const StopCase& c = GetParam();
    std::string records;
    for (int i = 0; i < 30; ++i)
        records += std::to_string(i) + " 7 City" + std::to_string(10 + i) + "\r\n";
    dir.write("many.txt", records);
    pty::Terminal t(TALLY_BIN, {}, options());
    ASSERT_TRUE(t.waitForCursor(13, 4));
    if (c.inTheList) {
        t.type("many.txt\r");
        ASSERT_TRUE(t.waitForRow(6, kQuestion));
        t.type("n");
        ASSERT_TRUE(t.waitForRow(24, " City39: 29 / 7"));
        ASSERT_TRUE(t.waitForCursor(1, 25));
    } else {
        t.type("nowhere.txt\r"); // the yellow remark
        ASSERT_TRUE(t.waitForRow(6, kQuestion));
        t.type("i");
        t.type("many.tx\x1b[D\x1b[D"); // the edit position inside the name
        ASSERT_TRUE(t.waitForRow(8, kPrompt + "many.tx"));
        ASSERT_TRUE(t.waitForCursor(13 + 5, 8)); // with the whole name there: both moves done
    }
    const std::string before = screenWithColours(t);

    t.sendSignal(c.signal);
    ASSERT_TRUE(t.waitForStop());
    t.setMode(t.modeBefore()); // the shell's own mode, as a shell sets it for a stopped job
    t.writeAsShell("\r\n[1]+  Stopped                 tally\r\n$ fg\r\ntally\r\n");
    ASSERT_NE(screenWithColours(t), before) << "the shell's lines are not on the screen";
    t.sendSignal(SIGCONT);
    ASSERT_TRUE(
        t.waitFor([&] { return screenWithColours(t) == before; }, "the screen as before the stop"))
        << "before the stop:\n"
        << before << "now:\n"
        << screenWithColours(t);

    if (c.inTheList) {
        t.type(" ");
        ASSERT_TRUE(t.waitForTextAnywhere(kLiviTotal + "210"));
        EXPECT_TRUE(t.waitForTextAnywhere(kLokiTotal + "435"));
    } else {
        t.type("\x1b[Ft\r");
        ASSERT_TRUE(t.waitForRow(10, kQuestion));
        EXPECT_EQ(t.rowText(8), kPrompt + "many.txt");
    }
    t.sendSignal(SIGTERM);
    ASSERT_TRUE(t.waitForExit());
    pty::expectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedAndContinued,
                         testing::Values(StopCase{"SuspendedAtAName", SIGTSTP, false},
                                         StopCase{"StoppedAtAName", SIGSTOP, false},
                                         StopCase{"SuspendedInTheList", SIGTSTP, true},
                                         StopCase{"StoppedInTheList", SIGSTOP, true}),
                         [](const testing::TestParamInfo<StopCase>& p) {
                             return std::string(p.param.name);
                         });

// The window made smaller while the program was stopped: on the continue it shows the
// current prompt, what is typed and as much of the rows above as fits, each row of the
// window that is wider than the terminal on as many rows as it takes; and it goes on so.
TEST_F(JobControl, SmallerWindowAfterAStopShowsThePromptAndTheRowsAboveIt) {
    pty::Terminal t(TALLY_BIN, {}, options());
    ASSERT_TRUE(t.waitForCursor(13, 4));
    t.type("west.txt\r");
    ASSERT_TRUE(t.waitForRow(6, kQuestion));
    t.type("i");
    t.type("west.txt\r");
    ASSERT_TRUE(t.waitForRow(10, kQuestion));
    t.type("i");
    t.type("abc");
    ASSERT_TRUE(t.waitForRow(12, kPrompt + "abc"));
    ASSERT_TRUE(t.waitForCursor(16, 12));

    t.resize(40, 12);
    t.sendSignal(SIGTSTP);
    ASSERT_TRUE(t.waitForStop());
    t.setMode(t.modeBefore());
    t.writeAsShell("\r\n[1]+  Stopped                 tally\r\n$ fg\r\ntally\r\n");
    t.sendSignal(SIGCONT);
    const std::vector<std::string> rows = {kHeading, "",        "", kPrompt + "west.txt",
                                           "",       kQuestion, "", kPrompt + "west.txt",
                                           "",       kQuestion, "", kPrompt + "abc"};
    const auto showsRows = [&](const std::vector<std::string>& expected) {
        for (int y = 1; y <= 12; ++y)
            if (t.rowText(y) != expected[static_cast<std::size_t>(y - 1)]) return false;
        return true;
    };
    ASSERT_TRUE(t.waitFor([&] { return showsRows(rows); }, "the window's first 12 rows"));
    ASSERT_TRUE(t.waitForCursor(16, 12));
    EXPECT_EQ(t.cell(1, 12).foreground, kWhite);

    // The remark makes the prompt's row 45 cells wide: two rows here, the question below.
    t.type("\r");
    const std::vector<std::string> below = {
        kPrompt + "west.txt",
        "",
        kQuestion,
        "",
        kPrompt + "west.txt",
        "",
        kQuestion,
        "",
        "A f\u00e1jl neve:abc <--\u00fcres vagy nem l\u00e9tez\u0151",
        "f\u00e1jl!",
        "",
        kQuestion};
    ASSERT_TRUE(t.waitFor([&] { return showsRows(below); }, "the rows from the window's 4th on"));
    ASSERT_TRUE(t.waitForCursor(28, 12)); // after the question's 27 characters
    EXPECT_EQ(t.cell(1, 10).foreground, 11) << "the remark in its yellow";
    t.type("n");
    ASSERT_TRUE(t.waitForTextAnywhere(" Gy\u0151r: 150 / 95"));
    t.sendSignal(SIGTERM);
    ASSERT_TRUE(t.waitForExit());
    pty::expectTerminalGivenBack(t);
}

// Made larger, the terminal shows the window at its top left, and the window's scrolling
// stays there: a taller terminal would not scroll at the window's last row by itself.
TEST_F(JobControl, LargerWindowAfterAStopKeepsTheWindowAtItsTopLeft) {
    std::string records;
    for (int i = 0; i < 30; ++i)
        records += std::to_string(i) + " 7 City" + std::to_string(10 + i) + "\r\n";
    dir.write("many.txt", records);
    pty::Terminal t(TALLY_BIN, {}, options());
    ASSERT_TRUE(t.waitForCursor(13, 4));
    t.resize(90, 30);
    t.sendSignal(SIGTSTP);
    ASSERT_TRUE(t.waitForStop());
    t.setMode(t.modeBefore());
    t.writeAsShell("\r\n[1]+  Stopped                 tally\r\n$ fg\r\ntally\r\n");
    t.sendSignal(SIGCONT);
    ASSERT_TRUE(t.waitFor([&] { return t.rowText(4) == kPrompt && t.rowText(8).empty(); },
                          "the window drawn again"));
    t.type("many.txt\r");
    ASSERT_TRUE(t.waitForRow(6, kQuestion));
    t.type("n");
    ASSERT_TRUE(t.waitForRow(24, " City39: 29 / 7"));
    ASSERT_TRUE(t.waitForCursor(1, 25));
    EXPECT_EQ(t.rowText(23), " City38: 28 / 7");
    for (int y = 26; y <= 30; ++y) EXPECT_EQ(t.rowText(y), "") << "row " << y;
    t.sendSignal(SIGTERM);
    ASSERT_TRUE(t.waitForExit());
    pty::expectTerminalGivenBack(t);
}

// With TERM=dumb the terminal edits the line itself, but its suspend and quit characters
// are off as on the drawn screen: Ctrl+Z and Ctrl+\\ are characters of the line (which the
// terminal's own erase takes out again), not a stop or an end that loses what was typed.
TEST_F(JobControl, SuspendAndQuitCharactersAreCharactersOnADumbTerminal) {
    for (const char* key : {"\x1a", "\x1c"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(key)));
        pty::Options o = options();
        o.environment = {"TERM=dumb"};
        pty::Terminal t(TALLY_BIN, {}, o);
        ASSERT_TRUE(t.waitForCursor(13, 4));
        t.type("wes");
        t.type(key);
        ASSERT_TRUE(t.waitForCursor(13 + 5, 4)); // echoed as ^Z or ^\\ by the terminal
        EXPECT_TRUE(t.running());
        t.type("\x7f");
        t.type("t.txt\r");
        ASSERT_TRUE(t.waitForRow(6, kQuestion));
        EXPECT_EQ(t.rowText(4), kPrompt + "west.txt");
        t.type("n\r");
        ASSERT_TRUE(t.waitForTextAnywhere(" Debrecen: 310 / 280"));
        t.type("\r\r\r");
        ASSERT_TRUE(t.waitForExit());
        EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
        EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode()));
    }
}

// The same line mode for a dumb terminal started in the background: taken once the job is
// in the foreground, and the terminal's usual mode given back at the end.
TEST_F(JobControl, DumbTerminalStartedInTheBackgroundTakesItsModeInTheForeground) {
    pty::Options o = inTheBackground(lineEditorMode());
    o.environment = {"TERM=dumb"};
    pty::Terminal t(TALLY_BIN, {}, o);
    ASSERT_NO_FATAL_FAILURE(bringToForegroundOnceStopped(t));
    ASSERT_TRUE(t.waitForCursor(13, 4));
    ASSERT_TRUE(t.waitFor([&] { return t.currentMode().c_cc[VSUSP] == _POSIX_VDISABLE; },
                          "the suspend character off"));
    termios expected = pty::saneMode();
    expected.c_cc[VSUSP] = expected.c_cc[VQUIT] = _POSIX_VDISABLE;
    EXPECT_TRUE(pty::sameMode(expected, t.currentMode()));
    t.type("west.txt\rn\r\r\r\r");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
    EXPECT_TRUE(pty::sameMode(pty::saneMode(), t.currentMode()));
}

} // namespace
