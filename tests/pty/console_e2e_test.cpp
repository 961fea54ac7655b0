// The console layer on a real terminal: a driver program of console calls runs on an
// 80x25 pseudo-terminal, and the emulated screen shows what a user would see.
#include "pty/pty_harness.h"
#include "pty/terminal_checks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "console/keys.h"

namespace {

// Palette indexes the terminal shows for the PC colours the tests use.
constexpr int kBrightWhite = 15;  // PC 15
constexpr int kBrightYellow = 11; // PC 14 (yellow)
constexpr int kBlack = 0;         // PC 0
constexpr int kBrightBlack = 8;   // PC background 0 with bit 7

using pty::expectTerminalGivenBack;

// The program ended normally and gave the terminal back.
void expectCleanExit(pty::Terminal& t) {
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().exited) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().code, 0);
    expectTerminalGivenBack(t);
}

TEST(ConsoleOnTerminal, ClearAndColours) {
    pty::Terminal t(CONSOLE_DRIVER, {"colors"});
    ASSERT_TRUE(t.waitForText(5, "!17,5"));
    EXPECT_EQ(t.rowText(1), "WhiteYellow");
    EXPECT_EQ(t.cell(1, 1).foreground, kBrightWhite);
    EXPECT_EQ(t.cell(1, 1).background, kBlack);
    EXPECT_EQ(t.cell(6, 1).text, "Y");
    EXPECT_EQ(t.cell(6, 1).foreground, kBrightYellow);
    EXPECT_EQ(t.cell(6, 1).background, kBlack);
    // The rest of the window keeps the colours it was cleared in.
    for (const auto& [x, y] : {std::pair{12, 1}, {80, 1}, {1, 2}, {40, 13}, {80, 25}}) {
        EXPECT_EQ(t.cell(x, y).text, " ") << x << "," << y;
        EXPECT_EQ(t.cell(x, y).background, kBrightBlack) << x << "," << y;
    }
    EXPECT_EQ(t.rowText(2), "");
    // The moves outside the window did nothing: "!" follows "At10,5".
    EXPECT_EQ(t.rowText(5), "         At10,5!17,5");
    EXPECT_EQ(t.cell(10, 5).foreground, kBrightYellow);
    EXPECT_TRUE(t.waitForCursor(21, 5));
    t.type("x");
    expectCleanExit(t);
}

TEST(ConsoleOnTerminal, LineInputWithEditing) {
    pty::Terminal t(CONSOLE_DRIVER, {"line"});
    ASSERT_TRUE(t.waitForCursor(6, 1));
    EXPECT_EQ(t.rowText(1), "Name:");

    t.type("abcd");
    ASSERT_TRUE(t.waitForRow(1, "Name:abcd"));
    ASSERT_TRUE(t.waitForCursor(10, 1));
    EXPECT_EQ(t.cell(6, 1).foreground, kBrightYellow); // echoed in the current colour
    EXPECT_EQ(t.cell(1, 1).foreground, kBrightWhite);

    t.type("\x7f"); // Backspace at the end removes the last character
    ASSERT_TRUE(t.waitForRow(1, "Name:abc"));
    ASSERT_TRUE(t.waitForCursor(9, 1));

    t.type("\x1b[D\x1b[D"); // Left, Left
    ASSERT_TRUE(t.waitForCursor(7, 1));
    t.type("X"); // typing in the middle overwrites
    ASSERT_TRUE(t.waitForRow(1, "Name:aXc"));
    ASSERT_TRUE(t.waitForCursor(8, 1));

    t.type("\x7f");   // Backspace away from the end does nothing...
    t.type("\x1b[F"); // ...as End shows: the line is unchanged
    ASSERT_TRUE(t.waitForCursor(9, 1));
    EXPECT_EQ(t.rowText(1), "Name:aXc");

    t.type("\x13"); // Ctrl+S at the end works as Backspace
    ASSERT_TRUE(t.waitForRow(1, "Name:aX"));
    t.type("\x1b[H"); // Home
    ASSERT_TRUE(t.waitForCursor(6, 1));
    t.type("Z");
    ASSERT_TRUE(t.waitForRow(1, "Name:ZX"));

    t.type("\r"); // Enter hands over the whole line wherever the edit position is
    ASSERT_TRUE(t.waitForRow(2, "[ZX]"));
    ASSERT_TRUE(t.waitForCursor(6, 3));
    EXPECT_EQ(t.rowText(3), "Name:");

    t.type("junk");
    ASSERT_TRUE(t.waitForRow(3, "Name:junk"));
    t.type("\x1b"); // a lone Escape (told by the time-out) erases the line
    ASSERT_TRUE(t.waitForRow(3, "Name:"));
    ASSERT_TRUE(t.waitForCursor(6, 3));
    t.type("zz");
    ASSERT_TRUE(t.waitForRow(3, "Name:zz"));
    t.type("\x19"); // Ctrl+Y erases the line too
    ASSERT_TRUE(t.waitForRow(3, "Name:"));
    t.type("ok\xc3\xa9\r");
    ASSERT_TRUE(t.waitForRow(4, "[oké]"));
    expectCleanExit(t);
}

TEST(ConsoleOnTerminal, KeyWaitAnswersAnArrowWithZeroThenItsCode) {
    pty::Terminal t(CONSOLE_DRIVER, {"key"});
    ASSERT_TRUE(t.waitForCursor(6, 1));
    t.type("\x1b[A");
    // Both results of one key press: no second key is needed for the code.
    const std::string up = "Keys:0 " + std::to_string(console::pc::kUp);
    ASSERT_TRUE(t.waitForRow(1, up));
    t.type("x");
    ASSERT_TRUE(t.waitForRow(1, up + " 120"));
    t.type("\x1b"); // a lone Escape
    ASSERT_TRUE(t.waitForRow(1, up + " 120 27"));
    expectCleanExit(t);
}

TEST(ConsoleOnTerminal, CharacterPastTheRightEdgeWraps) {
    pty::Terminal t(CONSOLE_DRIVER, {"wrap"});
    ASSERT_TRUE(t.waitForRow(2, "B 3,2"));
    EXPECT_EQ(t.rowText(1), std::string(79, '.').append("A"));
    EXPECT_EQ(t.cell(1, 2).text, "B");
    EXPECT_TRUE(t.waitForCursor(6, 2));
    t.type("x");
    expectCleanExit(t);
}

TEST(ConsoleOnTerminal, BottomRowScrollsTheWindow) {
    pty::Terminal t(CONSOLE_DRIVER, {"scroll"});
    ASSERT_TRUE(t.waitForRow(25, "1,25"));
    // 30 lines, then "Z" in the bottom right cell wrapped and scrolled once more.
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(t.rowText(row), "line " + std::to_string(row + 7)) << row;
    EXPECT_EQ(t.rowText(24), std::string(79, ' ') + "Z");
    EXPECT_EQ(t.cell(1, 1).foreground, kBrightYellow);
    // Rows that came in at the bottom are blank in the current colours.
    for (const auto& [x, y] : {std::pair{10, 23}, {80, 23}, {1, 24}, {79, 24}, {80, 25}}) {
        EXPECT_EQ(t.cell(x, y).text, " ") << x << "," << y;
        EXPECT_EQ(t.cell(x, y).background, kBrightBlack) << x << "," << y;
    }
    EXPECT_TRUE(t.waitForCursor(5, 25));
    t.type("x");
    expectCleanExit(t);
}

// Ctrl+\\ is a character like any other: the quit character is off, as the suspend one is.
TEST(ConsoleOnTerminal, QuitAndSuspendCharactersAreKeys) {
    pty::Terminal keys(CONSOLE_DRIVER, {"key"});
    ASSERT_TRUE(keys.waitForCursor(6, 1));
    keys.type("\x1c");
    ASSERT_TRUE(keys.waitForRow(1, "Keys:28"));
    keys.type("\x1a");
    ASSERT_TRUE(keys.waitForRow(1, "Keys:28 26"));
    keys.type("\x1c\x1c");
    ASSERT_TRUE(keys.waitForRow(1, "Keys:28 26 28 28"));
    expectCleanExit(keys);

    pty::Terminal line(CONSOLE_DRIVER, {"line"});
    ASSERT_TRUE(line.waitForCursor(6, 1));
    line.type("a\x1c"
              "b\r");
    ASSERT_TRUE(line.waitForRow(2, "[a\u221fb]"));
    EXPECT_EQ(line.rowText(1), "Name:a\u221fb"); // echoed as its glyph
    line.type("\r");
    expectCleanExit(line);
}

// A stop sent from outside gives the terminal back while the program is stopped; the
// continue takes it again: raw mode, the cursor where the program's screen has it, its
// colours, and the wait goes on.
TEST(ConsoleOnTerminal, StopAndContinueFromOutside) {
    pty::Options options;
    options.jobControl = true;
    pty::Terminal t(CONSOLE_DRIVER, {"key"}, options);
    ASSERT_TRUE(t.waitForCursor(6, 1));
    t.type("a");
    ASSERT_TRUE(t.waitForRow(1, "Keys:97"));
    const termios raw = t.currentMode();

    t.sendSignal(SIGTSTP);
    ASSERT_TRUE(t.waitForStop());
    EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode()));
    // The shell reports the stop and takes the next command, in the terminal's own colours
    // and its own mode.
    t.setMode(t.modeBefore());
    t.writeAsShell("\n[1]+  Stopped\n$ fg\n");
    ASSERT_TRUE(t.waitForRow(3, "$ fg"));
    EXPECT_EQ(t.cell(1, 2).foreground, pty::kDefaultColor);
    EXPECT_EQ(t.cell(1, 2).background, pty::kDefaultColor);
    ASSERT_TRUE(t.waitForCursor(1, 4));

    t.sendSignal(SIGCONT);
    ASSERT_TRUE(t.waitForCursor(9, 1)); // placed where the program left it
    EXPECT_TRUE(pty::sameMode(raw, t.currentMode()));
    t.type("b"); // a key without Enter, not echoed by the terminal
    ASSERT_TRUE(t.waitForRow(1, "Keys:97 98"));
    EXPECT_EQ(t.rowText(4), "");
    EXPECT_EQ(t.cell(9, 1).foreground, 7); // in the program's colours again
    EXPECT_EQ(t.cell(9, 1).background, kBlack);

    t.sendSignal(SIGTSTP); // a second time, as the first
    ASSERT_TRUE(t.waitForStop());
    EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode()));
    t.sendSignal(SIGCONT);
    ASSERT_TRUE(t.waitFor([&] { return pty::sameMode(raw, t.currentMode()); }, "raw mode"));
    t.type("cd");
    ASSERT_TRUE(t.waitForRow(1, "Keys:97 98 99 100"));
    expectCleanExit(t);
}

// std::terminate skips the session's end: its handler gives the terminal back, then the
// usual report and SIGABRT follow.
TEST(ConsoleOnTerminal, TerminateGivesTheTerminalBack) {
    pty::Terminal t(CONSOLE_DRIVER, {"terminate"});
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().signalled) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().signal, SIGABRT);
    // The report comes after the terminal was given back: in its own colours.
    EXPECT_EQ(t.rowText(1), "endingterminate called without an active exception");
    EXPECT_EQ(t.cell(6, 1).foreground, kBrightYellow);
    EXPECT_EQ(t.cell(7, 1).foreground, pty::kDefaultColor);
    EXPECT_EQ(t.cell(7, 1).background, pty::kDefaultColor);
    expectTerminalGivenBack(t);
}

// A stack overflow leaves no stack for the SIGSEGV handler: it runs on one of its own.
TEST(ConsoleOnTerminal, StackOverflowGivesTheTerminalBack) {
    pty::Terminal t(CONSOLE_DRIVER, {"overflow"});
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().signalled) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().signal, SIGSEGV);
    EXPECT_EQ(t.rowText(1), "deeper");
    expectTerminalGivenBack(t);
}

// The terminal is raw while the program waits for a key, and a normal end gives the mode
// back. (Ends by a signal: tests/signals.)
TEST(ConsoleOnTerminal, NormalEndGivesTheTerminalModeBack) {
    pty::Terminal t(CONSOLE_DRIVER, {"wait"});
    ASSERT_TRUE(t.waitForRow(1, "ready"));
    const termios during = t.currentMode();
    EXPECT_FALSE(pty::sameMode(t.modeBefore(), during));
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
    EXPECT_TRUE(during.c_lflag & ISIG);
    t.type("x");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().exited) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().code, 0);
    EXPECT_EQ(t.rowText(1), "ready done");
    EXPECT_TRUE(pty::sameMode(t.modeBefore(), t.currentMode()));
}

} // namespace
