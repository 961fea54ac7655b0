// The real program on a pseudo-terminal under the terminal conventions of the
// environment: NO_COLOR (no colour sequences, the screen still drawn), TERM unset or
// "dumb" (no escape sequences at all, the terminal's own line mode), and batch mode,
// which writes the reports as a stream even on a terminal. The raw output is checked
// byte by byte, the screen through the emulator.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>

#include "pty/pty_harness.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

using namespace shown; // the texts as the screen shows them

// Select Graphic Rendition: every colour the program could send.
bool hasColourSequence(const std::string& raw) {
    static const std::regex sgr("\x1b\\[[0-9;]*m");
    return std::regex_search(raw, sgr);
}

class TerminalConventions : public ::testing::Test {
  protected:
    void SetUp() override { dir.write("west.txt", "150 95 Gy\x8Br\r\n310 280 Debrecen\r\n"); }
    pty::Options options(std::vector<std::string> environment) const {
        pty::Options o;
        o.workingDirectory = dir.path().string();
        o.environment = std::move(environment);
        return o;
    }
    TempDir dir;
};

TEST_F(TerminalConventions, NoColorSendsNoColourButTheScreenIsStillDrawn) {
    struct Case {
        std::string variable;
        bool colours;
    };
    for (const Case& c : {Case{"NO_COLOR=1", false}, Case{"NO_COLOR=", true}}) {
        pty::Terminal t(TALLY_BIN, {}, options({c.variable}));
        ASSERT_TRUE(t.waitForCursor(13, 4)) << c.variable;
        t.type("nowhere.txt\r");
        // The remark still stands right after the name: cursor moves are sent.
        ASSERT_TRUE(t.waitForRow(4, kPrompt + "nowhere.txt" + kRemark)) << c.variable;
        const int remark = 13 + 11 + 1;
        EXPECT_EQ(t.cell(remark, 4).foreground, c.colours ? 11 : pty::kDefaultColor) << c.variable;
        EXPECT_EQ(t.cell(1, 1).foreground, c.colours ? 15 : pty::kDefaultColor) << c.variable;
        ASSERT_TRUE(t.waitForRow(6, kQuestion)) << c.variable;
        t.type("n");
        ASSERT_TRUE(t.waitForRow(8, kListTitle)) << c.variable;
        t.type("   ");
        ASSERT_TRUE(t.waitForExit()) << c.variable;
        EXPECT_EQ(t.exitStatus().code, 0) << c.variable;
        EXPECT_EQ(hasColourSequence(t.rawOutput()), c.colours) << c.variable;
        EXPECT_NE(t.rawOutput().find("\x1b[2J"), std::string::npos) << "the screen is cleared";
        EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode())) << c.variable;
    }
}

TEST_F(TerminalConventions, DumbOrNoTermGetsStreamModeInTheTerminalsLineMode) {
    for (const std::string term : {"TERM=dumb", "TERM", "TERM="}) {
        pty::Terminal t(TALLY_BIN, {}, options({term, "NO_COLOR"}));
        // The prompt on the row the drawn screen has it on, the cursor after it.
        ASSERT_TRUE(t.waitForRow(4, kPrompt)) << term;
        ASSERT_TRUE(t.waitForCursor(13, 4)) << term;
        EXPECT_EQ(t.rowText(1), kHeading) << term;
        // The terminal keeps its mode, so it echoes and edits the line itself, but for the
        // suspend and quit characters, which are off.
        termios lineMode = t.modeBefore();
        lineMode.c_cc[VSUSP] = lineMode.c_cc[VQUIT] = _POSIX_VDISABLE;
        EXPECT_TRUE(pty::sameMode(lineMode, t.currentMode())) << term;

        t.type("west.txq\x7ft\r"); // the terminal's own erase
        ASSERT_TRUE(t.waitForRow(6, kQuestion)) << term;
        EXPECT_EQ(t.rowText(4), kPrompt + "west.txt") << term;
        EXPECT_EQ(t.rowText(5), "") << term << ": the name is not written again";
        t.type("i\r");
        ASSERT_TRUE(t.waitForRow(8, kPrompt)) << term;
        t.type("nowhere.txt\r");
        ASSERT_TRUE(t.waitForRow(9, kRemark)) << term;
        ASSERT_TRUE(t.waitForRow(11, kQuestion)) << term;
        t.type("i\r");
        // An empty name: records typed a line at a time, Ctrl+D ends them, and the
        // question after them is asked and answered as usual.
        ASSERT_TRUE(t.waitForRow(13, kPrompt)) << term;
        t.type("\r");
        t.type("7 8 Abony\r");
        ASSERT_TRUE(t.waitForRow(14, "7 8 Abony")) << term;
        t.type("\x04");
        ASSERT_TRUE(t.waitForRow(16, kQuestion)) << term;
        t.type("n\r");
        ASSERT_TRUE(t.waitForRow(18, kListTitle)) << term;
        ASSERT_TRUE(t.waitForRow(22, " Gy\u0151r: 150 / 95")) << term;
        EXPECT_EQ(t.rowText(20), " Abony: 7 / 8") << term;
        t.type("\r\r\r");
        ASSERT_TRUE(t.waitForExit()) << term;
        EXPECT_EQ(t.exitStatus().code, 0) << term << ": " << t.exitStatus().describe();
        EXPECT_TRUE(t.waitForTextAnywhere(kLiviTotal + "383")) << term;
        EXPECT_EQ(t.rawOutput().find('\x1b'), std::string::npos) << term << ": an escape sent";
        EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode())) << term;
    }
}

TEST_F(TerminalConventions, DumbTerminalEndsTypedRecordsAtByte26AndDropsTheRestOfTheLine) {
    // The terminal's own line mode can deliver byte 26 (quoted with Ctrl+V). The data ends
    // there; what follows it on that line is not kept to answer the question after it.
    pty::Terminal t(TALLY_BIN, {}, options({"TERM=dumb"}));
    ASSERT_TRUE(t.waitForRow(4, kPrompt));
    t.type("\r");
    t.type("1 2 A\x16\x1a"
           "3 4 B\r");
    ASSERT_TRUE(t.waitForRow(7, kQuestion));
    t.type("i\r");
    ASSERT_TRUE(t.waitForRow(9, kPrompt)) << "the typed answer was taken";
    t.type("west.txt\r");
    ASSERT_TRUE(t.waitForRow(11, kQuestion));
    t.type("n\r");
    ASSERT_TRUE(t.waitForTextAnywhere(" A: 1 / 2"));
    t.type("\r\r\r");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
    EXPECT_FALSE(t.waitForTextAnywhere(" B: 3 / 4", std::chrono::milliseconds(0)));
}

// Ctrl+D at the prompt ends the name there, empty: records are typed next, Ctrl+D on an
// empty line ends them, and the questions go on, as after Enter on an empty name. The
// terminal shows no line end for it, so the program writes one.
TEST_F(TerminalConventions, CtrlDAtADumbTerminalsPromptEndsAnEmptyName) {
    pty::Terminal t(TALLY_BIN, {}, options({"TERM=dumb"}));
    ASSERT_TRUE(t.waitForCursor(13, 4));
    t.type("\x04");
    ASSERT_TRUE(t.waitForCursor(1, 5));
    t.type("7 8 Abony\r");
    ASSERT_TRUE(t.waitForRow(5, "7 8 Abony"));
    t.type("\x04");
    ASSERT_TRUE(t.waitForRow(7, kQuestion));
    EXPECT_TRUE(t.running());
    t.type("i\r");
    ASSERT_TRUE(t.waitForRow(9, kPrompt)) << "the question was not asked";
    t.type("we\x04");
    t.type("st.txt\x04\x04"); // Ctrl+D after characters gives them as they are
    ASSERT_TRUE(t.waitForRow(11, kQuestion));
    EXPECT_EQ(t.rowText(9), kPrompt + "west.txt");
    t.type("n\r");
    ASSERT_TRUE(t.waitForTextAnywhere(" Gy\u0151r: 150 / 95"));
    EXPECT_TRUE(t.waitForTextAnywhere(" Abony: 7 / 8"));
    t.type("\r\r\r");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
    EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode()));
}

TEST_F(TerminalConventions, CtrlCOnADumbTerminalEndsByTheSignal) {
    pty::Terminal t(TALLY_BIN, {}, options({"TERM=dumb"}));
    ASSERT_TRUE(t.waitForRow(4, kPrompt));
    t.type("\x03");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().signalled) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().signal, SIGINT);
    EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode()));
}

TEST_F(TerminalConventions, BatchModeOnATerminalWritesAStreamAndWaitsForNoKey) {
    pty::Terminal t(TALLY_BIN, {"west.txt", "nowhere.txt"}, options({}));
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 1) << t.exitStatus().describe();
    // Standard error first (the remark is written while the files are merged).
    EXPECT_EQ(t.rowText(1), "tally: nowhere.txt" + kRemark + " (No such file or directory)");
    EXPECT_EQ(t.rowText(3), kListTitle);
    EXPECT_EQ(t.rowText(5), " Debrecen: 310 / 280");
    EXPECT_EQ(t.rowText(6), " Gy\u0151r: 150 / 95");
    EXPECT_EQ(t.rawOutput().find('\x1b'), std::string::npos) << "an escape sent";
    EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode()));
}

} // namespace
