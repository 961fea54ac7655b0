// The real program on a pseudo-terminal, drawn by a terminal emulator: a whole session
// as a user sees it, with rows, columns, colours and the exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

#include "pty/pty_harness.h"
#include "pty/terminal_checks.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

// Palette indexes the emulator reports for the program's colours.
constexpr int kWhite = 15;  // bright white
constexpr int kYellow = 11; // bright yellow
constexpr int kBlack = 0;

using namespace shown; // the texts as the screen shows them

using pty::expectTerminalGivenBack;

class TallyOnTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        // Code page 852 bytes in one file (\xA0 is a with acute), UTF-8 in the other.
        dir.write("west.txt", "150 95 Gy\x8Br\r\n310 280 Debrecen\r\n");
        dir.write("east.txt", "60 75 Eger\n205 230 P\xc3\xa9"
                              "cs\n");
    }
    pty::Options options() const {
        pty::Options o;
        o.workingDirectory = dir.path().string();
        return o;
    }
    TempDir dir;
};

TEST_F(TallyOnTerminal, WholeSessionThroughAllThreeReports) {
    pty::Terminal t(TALLY_BIN, {}, options());
    ASSERT_TRUE(t.waitForRow(4, kPrompt));
    EXPECT_EQ(t.rowText(1), kHeading);
    EXPECT_EQ(t.cell(1, 1).foreground, kWhite);
    EXPECT_EQ(t.cell(1, 1).background, kBlack);
    ASSERT_TRUE(t.waitForCursor(13, 4));

    t.type("west.txt\r");
    ASSERT_TRUE(t.waitForRow(6, kQuestion));
    t.type("i");
    ASSERT_TRUE(t.waitForRow(8, kPrompt));

    t.type("nowhere.txt\r");
    ASSERT_TRUE(t.waitForRow(8, kPrompt + "nowhere.txt" + kRemark));
    const int remark = 13 + 11; // right after the typed name
    EXPECT_EQ(t.cell(remark + 1, 8).text, "<");
    EXPECT_EQ(t.cell(remark + 1, 8).foreground, kYellow);
    EXPECT_EQ(t.cell(remark - 1, 8).foreground, kWhite);
    ASSERT_TRUE(t.waitForRow(10, kQuestion));
    EXPECT_EQ(t.cell(1, 10).foreground, kWhite); // white again after the remark
    t.type("I");

    ASSERT_TRUE(t.waitForRow(12, kPrompt));
    t.type("east.txt\r");
    ASSERT_TRUE(t.waitForRow(14, kQuestion));
    t.type("n");

    ASSERT_TRUE(t.waitForRow(16, kListTitle));
    ASSERT_TRUE(t.waitForRow(21, " P\u00e9cs: 205 / 230"));
    EXPECT_EQ(t.rowText(18), " Debrecen: 310 / 280");
    EXPECT_EQ(t.rowText(19), " Eger: 60 / 75");
    EXPECT_EQ(t.rowText(20), " Gy\u0151r: 150 / 95");
    t.type(" ");

    ASSERT_TRUE(t.waitForTextAnywhere(kLiviTotal + "680"));
    EXPECT_TRUE(t.waitForTextAnywhere(kLokiTotal + "725"));
    t.type("\x1b[B"); // a key without a character: its second result passes the last wait

    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().exited) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().code, 0);
    EXPECT_EQ(t.rowText(23), kLokiMost + "310" + kWhere + " Debrecen");
    EXPECT_EQ(t.rowText(24), kLiviMost + "280" + kWhere + " Debrecen");
    EXPECT_EQ(t.cursorRow(), 25); // the last line end scrolled the window
    EXPECT_EQ(t.cursorColumn(), 1);
    expectTerminalGivenBack(t);
    EXPECT_EQ(t.cell(1, 22).foreground, kWhite); // the report keeps its colours
}

TEST_F(TallyOnTerminal, ReadErrorWaitsForAKeyAndEndsWithExitCode1) {
    dir.write("bad.txt", "1 2 Fine\r\n3 4x Broken\r\n");
    pty::Terminal t(TALLY_BIN, {}, options());
    ASSERT_TRUE(t.waitForCursor(13, 4));
    t.type("bad.txt\r");
    ASSERT_TRUE(t.waitForRow(5, "bad.txt" + kReadError));
    ASSERT_TRUE(t.waitForCursor(1, 6));
    EXPECT_TRUE(t.running()); // waits for the key
    t.type("k");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 1) << t.exitStatus().describe();
    expectTerminalGivenBack(t);
}

// A sequence of a hundred parameters typed into a name, longer than the program reads at a
// time, gives no key: no byte of it reaches the name.
TEST_F(TallyOnTerminal, LongSequenceTypedIntoANameIsSwallowedWhole) {
    pty::Terminal t(TALLY_BIN, {}, options());
    ASSERT_TRUE(t.waitForCursor(13, 4));
    std::string sequence = "\x1b[100";
    for (int i = 1; i < 100; ++i) sequence += ";100";
    sequence += "A";
    ASSERT_GT(sequence.size(), 256u);
    t.type("we" + sequence + "st.txt\r");
    ASSERT_TRUE(t.waitForRow(6, kQuestion));
    EXPECT_EQ(t.rowText(4), kPrompt + "west.txt");
    t.type("n");
    ASSERT_TRUE(t.waitForRow(10, " Debrecen: 310 / 280")) << "the file of that name was merged";
}

// Another process sharing the terminal set it to not block: a read that finds no key yet
// is no end, and the session goes on as typed.
TEST_F(TallyOnTerminal, TerminalSetToNotBlockStillWaitsForKeys) {
    pty::Terminal t(TALLY_BIN, {}, options());
    ASSERT_TRUE(t.waitForCursor(13, 4));
    t.setTerminalNonBlocking();
    t.type("w");
    ASSERT_TRUE(t.waitForRow(4, kPrompt + "w"));
    t.type("est.txt\r");
    ASSERT_TRUE(t.waitForRow(6, kQuestion));
    EXPECT_TRUE(t.running());
    t.type("n");
    ASSERT_TRUE(t.waitForRow(10, " Debrecen: 310 / 280"));
    t.type(" ");
    ASSERT_TRUE(t.waitForRow(16, kLiviTotal + "375"));
    t.type(" ");
    ASSERT_TRUE(t.waitForTextAnywhere(kLiviMost));
    EXPECT_TRUE(t.running()); // the last report waits for its key
    t.type(" ");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
    EXPECT_EQ(t.rowText(20), kLokiMost + "310" + kWhere + " Debrecen");
}

// Each record is drawn in its file's encoding: the bytes D6 81 are I with acute and u with
// diaeresis in a code page 852 file (one that is not valid UTF-8), one Armenian letter in a
// UTF-8 file.
TEST_F(TallyOnTerminal, NamesAreDrawnInTheirFilesEncoding) {
    dir.write("cp852.txt", "70 80 T\xd6\x81r\r\n5 6 Gy\x8Br\r\n");
    dir.write("utf8.txt", "9 9 T\xd6\x81r\n");
    pty::Terminal t(TALLY_BIN, {}, options());
    ASSERT_TRUE(t.waitForCursor(13, 4));
    for (const std::string file : {"cp852.txt", "utf8.txt"}) {
        const int question = file == "cp852.txt" ? 6 : 10;
        t.type(file + "\r");
        ASSERT_TRUE(t.waitForRow(question, kQuestion));
        t.type(question == 6 ? "i" : "n");
    }
    ASSERT_TRUE(t.waitForRow(16, " T\u00cd\u00fcr: 70 / 80"));
    EXPECT_EQ(t.rowText(14), " Gy\u0151r: 5 / 6");
    EXPECT_EQ(t.rowText(15), " T\u0581r: 9 / 9");
    t.type(" ");
    ASSERT_TRUE(t.waitForTextAnywhere(kLokiTotal + "84"));
    t.type(" ");
    EXPECT_TRUE(t.waitForTextAnywhere(kLokiMost + "70" + kWhere + " T\u00cd\u00fcr"));
    t.type(" ");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0) << t.exitStatus().describe();
}

// The same terminal while nobody reads it for a moment: the program's output fills the
// terminal's queue, and a write that finds no room waits instead of failing.
TEST_F(TallyOnTerminal, TerminalSetToNotBlockTakesAllOutput) {
    std::string records;
    for (int i = 0; i < 3000; ++i) records += "1 2 City" + std::to_string(100000 + i) + "\r\n";
    dir.write("big.txt", records);
    pty::Terminal t(TALLY_BIN, {}, options());
    ASSERT_TRUE(t.waitForCursor(13, 4));
    t.setTerminalNonBlocking();
    t.type("big.txt\r");
    ASSERT_TRUE(t.waitForRow(6, kQuestion));
    t.type("n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // nobody reads meanwhile
    ASSERT_TRUE(t.waitForRow(24, " City102999: 1 / 2"));
    EXPECT_EQ(t.rowText(23), " City102998: 1 / 2");
    t.type(" ");
    ASSERT_TRUE(t.waitForTextAnywhere(kLokiTotal + "3000"));
}

// The terminal goes away (its window closed) with hangups ignored: the program ends at
// once with exit code 2 and a line on standard error, acting on nothing half typed.
struct GoneCase {
    const char* name;
    const char* typed;   // before the terminal goes
    std::string showing; // on the screen once that is typed
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.name;
}

class TerminalGoes : public TallyOnTerminal, public testing::WithParamInterface<GoneCase> {};

TEST_P(TerminalGoes, ProgramEndsWithExitCode2) {
    const GoneCase& c = GetParam();
    pty::Options o = options();
    o.ignoredSignals = {SIGHUP};
    o.errorOutput = (dir.path() / "errors.txt").string();
    pty::Terminal t(TALLY_BIN, {}, o);
    ASSERT_TRUE(t.waitForCursor(13, 4));
    t.type(c.typed);
    ASSERT_TRUE(t.waitForTextAnywhere(c.showing));
    t.closeTerminal();
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().exited) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().code, 2) << t.exitStatus().describe();
    EXPECT_EQ(dir.read("errors.txt"), "tally: " + kTerminalGone + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    States, TerminalGoes,
    testing::Values(GoneCase{"HalfTypedName", "west.txt", kPrompt + "west.txt"},
                    GoneCase{"KeyWait", "west.txt\r", kQuestion},
                    GoneCase{"HalfTypedRecord", "\r1 2 Half", "1 2 Half"},
                    GoneCase{"ReportWait", "west.txt\rn", "Debrecen: 310 / 280"}),
    [](const testing::TestParamInfo<GoneCase>& p) { return std::string(p.param.name); });

} // namespace
