// The harness itself, on small system programs whose output is known.
#include "pty/pty_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// printf expands the octal escapes itself, so the colour codes and the UTF-8 bytes reach the
// terminal as a program's output.
TEST(PtyHarness, ReadsTextAndPaletteColours) {
    pty::Terminal t("/usr/bin/printf",
                    {"\\033[31mred\\033[0m \\033[94;42mbright\\033[0m \\033[38;5;200;48;2;1;2;3mx"
                     "\\033[0m \\303\\241\\342\\202\\254\\n"});
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.rowText(1), "red bright x á€");
    EXPECT_EQ(t.cell(1, 1).text, "r");
    // SGR 31 is palette index 31 - 30 = 1; the bright 94 further down is 94 - 90 + 8 = 12.
    EXPECT_EQ(t.cell(1, 1).foreground, 1);
    EXPECT_EQ(t.cell(1, 1).background, pty::kDefaultColor);
    EXPECT_EQ(t.cell(4, 1).foreground, pty::kDefaultColor);
    EXPECT_EQ(t.cell(5, 1).text, "b");
    EXPECT_EQ(t.cell(5, 1).foreground, 12);
    EXPECT_EQ(t.cell(10, 1).background, 2);
    EXPECT_EQ(t.cell(12, 1).foreground, 200);
    // The background was given as red, green and blue, so it has no palette index to report.
    EXPECT_EQ(t.cell(12, 1).background, pty::kDirectColor);
    // "red bright x " fills 13 columns, so the next character starts in column 14; its two UTF-8
    // bytes still take one cell.
    EXPECT_EQ(t.cell(14, 1).text, "á");
    EXPECT_EQ(t.cell(15, 1).text, "€");
    EXPECT_EQ(t.cell(80, 1).text, " ");
    EXPECT_EQ(t.rowText(2), "");
    // ONLCR: the line feed went out as CR LF.
    EXPECT_EQ(t.cursorColumn(), 1);
    EXPECT_EQ(t.cursorRow(), 2);
    EXPECT_TRUE(t.exitStatus().exited);
    EXPECT_EQ(t.exitStatus().code, 0);
}

TEST(PtyHarness, TypedKeysReachACanonicalModeProgram) {
    pty::Terminal t("/bin/cat");
    const termios before = t.modeBefore();
    EXPECT_TRUE(before.c_lflag & ICANON);
    EXPECT_TRUE(before.c_lflag & ECHO);
    EXPECT_TRUE(before.c_lflag & ISIG);
    // The literal is split because "\x7fc" would be read as one hex escape. The carriage return
    // stands for Enter, and the tty turns it into a line feed.
    t.type("abd\x7f"
           "c\r"); // Backspace edits the line before cat sees it
    ASSERT_TRUE(t.waitForRow(2, "abc"));
    EXPECT_EQ(t.rowText(1), "abc"); // the tty's own echo
    ASSERT_TRUE(t.waitForCursor(1, 3));
    // Ctrl+D ends the input only at the start of a line, which the cursor in column 1 of row 3 has
    // just shown.
    t.type("\x04"); // end of input
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().exited);
    EXPECT_EQ(t.exitStatus().code, 0);
    EXPECT_TRUE(pty::sameMode(before, t.currentMode()));
}

TEST(PtyHarness, CtrlCInterruptsTheForegroundProgram) {
    pty::Terminal t("/bin/cat");
    // No wait is needed first: the constructor returns after the exec, so the interrupt finds cat
    // in place.
    t.type("\x03");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().signalled) << t.exitStatus().describe();
    EXPECT_EQ(t.exitStatus().signal, SIGINT);
}

TEST(PtyHarness, SignalEndsTheProgram) {
    pty::Terminal t("/bin/sleep", {"100"});
    EXPECT_TRUE(t.running());
    t.sendSignal(SIGTERM);
    ASSERT_TRUE(t.waitForExit());
    EXPECT_TRUE(t.exitStatus().signalled);
    EXPECT_EQ(t.exitStatus().signal, SIGTERM);
    // Only the beginning is compared, because the signal's name in brackets comes from strsignal.
    EXPECT_EQ(t.exitStatus().describe().find("ended by signal 15"), 0u);
}

// The harness keeps its own descriptor of the tty open, so the mode stty left can still be read
// when no program holds the terminal.
TEST(PtyHarness, ModeChangesShowAfterTheProgramEnds) {
    pty::Terminal t("/bin/sh", {"-c", "stty raw -echo"});
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.exitStatus().code, 0);
    const testing::AssertionResult same = pty::sameMode(t.modeBefore(), t.currentMode());
    EXPECT_FALSE(same);
    EXPECT_NE(std::string(same.message()).find("c_lflag"), std::string::npos) << same.message();
    EXPECT_FALSE(t.currentMode().c_lflag & (ICANON | ECHO));
}

TEST(PtyHarness, EnvironmentDirectorySizeAndExitCode) {
    pty::Options options;
    options.columns = 100;
    options.rows = 30;
    options.environment = {"HARNESS_PROBE=bar"};
    options.workingDirectory = "/tmp";
    pty::Terminal t("/bin/sh",
                    {"-c", "printf '%s|%s|%s|' \"$HARNESS_PROBE\" \"$(pwd)\" \"$TERM\"; stty size; "
                           "exit 3"},
                    options);
    ASSERT_TRUE(t.waitForExit());
    // stty prints rows before columns, hence "30 100" for a terminal 100 columns wide.
    EXPECT_EQ(t.rowText(1), "bar|/tmp|xterm-256color|30 100");
    EXPECT_EQ(t.rows(), 30);
    EXPECT_TRUE(t.exitStatus().exited);
    EXPECT_EQ(t.exitStatus().code, 3);
}

TEST(PtyHarness, RawOutputIsKeptAsItCame) {
    pty::Terminal t("/usr/bin/printf", {"\\033[31mred\\033[0m\\n"});
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.rawOutput(), "\x1b[31mred\x1b[0m\r\n"); // ONLCR's CR included
}

TEST(PtyHarness, EntriesWithoutAValueRemoveAVariable) {
    // TERM removed on request; NO_COLOR never inherited unless given.
    ::setenv("NO_COLOR", "1", 1);
    pty::Options options;
    // An entry without "=" names a variable to drop. The script's ${TERM-unset} prints "unset"
    // only for a missing variable, so an empty one would not pass.
    options.environment = {"TERM", "HARNESS_PROBE=x"};
    pty::Terminal t("/bin/sh",
                    {"-c", "printf '%s|%s|%s' \"${TERM-unset}\" \"${NO_COLOR-unset}\" "
                           "\"$HARNESS_PROBE\""},
                    options);
    ::unsetenv("NO_COLOR");
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.rowText(1), "unset|unset|x");
}

TEST(PtyHarness, FailedWaitShowsTheScreen) {
    // The final cat keeps the program alive, so the first failure comes from the time-out and not
    // from the program's end.
    pty::Terminal running("/bin/sh", {"-c", "echo waiting here; exec cat"});
    ASSERT_TRUE(running.waitForText(1, "waiting"));
    const testing::AssertionResult timedOut = running.waitForText(1, "absent", 200ms);
    EXPECT_FALSE(timedOut);
    const std::string message = timedOut.message();
    EXPECT_NE(message.find("timed out"), std::string::npos) << message;
    // The screen dump pads row numbers below 10 with a space, hence " 1|".
    EXPECT_NE(message.find(" 1|waiting here"), std::string::npos) << message;

    pty::Terminal ended("/bin/echo", {"gone"});
    // The default time-out is not used up here: the wait fails as soon as the program has ended
    // and its last output has been read.
    const testing::AssertionResult early = ended.waitForTextAnywhere("absent");
    EXPECT_FALSE(early);
    EXPECT_NE(std::string(early.message()).find("ended"), std::string::npos) << early.message();
    EXPECT_NE(std::string(early.message()).find(" 1|gone"), std::string::npos);
}

// A session leader's process group counts as orphaned: the system discards a stop signal
// sent to it. As a shell's job the program stops, and its end passes through the shell.
TEST(PtyHarness, JobControlLetsTheProgramStop) {
    pty::Terminal leader("/bin/cat");
    leader.sendSignal(SIGTSTP);
    // The whole 300 ms pass, because a discarded stop leaves nothing to notice earlier.
    EXPECT_FALSE(leader.waitForStop(300ms));

    pty::Options options;
    options.jobControl = true;
    pty::Terminal job("/bin/cat", {}, options);
    job.type("one\r");
    // Row 1 holds the tty's echo of the typed line and row 2 the copy cat writes; the second line
    // takes rows 3 and 4 in the same way.
    ASSERT_TRUE(job.waitForRow(2, "one"));
    job.sendSignal(SIGTSTP);
    ASSERT_TRUE(job.waitForStop());
    EXPECT_TRUE(job.running());
    job.sendSignal(SIGCONT);
    // SIGCONT is sent without waiting for its effect, so the state has to be polled.
    ASSERT_TRUE(job.waitFor([&] { return !job.stopped(); }, "the program to go on"));
    job.type("two\r");
    ASSERT_TRUE(job.waitForRow(4, "two"));
    job.type("\x03"); // Ctrl+C reaches the job: it is the terminal's foreground group
    ASSERT_TRUE(job.waitForExit());
    EXPECT_TRUE(job.exitStatus().signalled) << job.exitStatus().describe();
    EXPECT_EQ(job.exitStatus().signal, SIGINT);

    pty::Terminal exits("/bin/sh", {"-c", "exit 4"}, options);
    ASSERT_TRUE(exits.waitForExit());
    EXPECT_EQ(exits.exitStatus().code, 4) << exits.exitStatus().describe();
}

// Started in the background, a program that reads its terminal is stopped (SIGTTIN) until
// the stand-in shell brings it to the foreground, as `fg` does.
TEST(PtyHarness, BackgroundJobGoesOnInTheForeground) {
    pty::Options options;
    options.startInBackground = true;
    pty::Terminal job("/bin/cat", {}, options);
    ASSERT_TRUE(job.waitForStop());
    job.bringToForeground();
    // Typing waits until the job runs again, after the shell has made it the foreground group; a
    // background reader would be stopped once more.
    ASSERT_TRUE(job.waitFor([&] { return !job.stopped(); }, "the program to go on"));
    job.type("one\r");
    ASSERT_TRUE(job.waitForRow(2, "one"));
    job.type("\x03"); // the foreground group's now
    ASSERT_TRUE(job.waitForExit());
    EXPECT_EQ(job.exitStatus().signal, SIGINT) << job.exitStatus().describe();
}

TEST(PtyHarness, ShellOutputAfterTheProgramShowsTheColoursLeftBehind) {
    pty::Terminal t("/usr/bin/printf", {"\\033[33;44mleft on"});
    ASSERT_TRUE(t.waitForExit());
    t.writeAsShell("\n$ ");
    ASSERT_TRUE(t.waitForRow(2, "$"));
    // printf never reset its colours, so the emulator still draws with 33 - 30 = 3 on 44 - 40 = 4
    // when the shell's text arrives.
    EXPECT_EQ(t.cell(1, 2).foreground, 3);
    EXPECT_EQ(t.cell(1, 2).background, 4);
    EXPECT_EQ(t.cursorColumn(), 3); // ONLCR: the line feed came back as CR LF
}

TEST(PtyHarness, IgnoredSignalsAndErrorOutput) {
    TempDir folder;
    pty::Options options;
    options.ignoredSignals = {SIGHUP, SIGUSR1};
    options.errorOutput = (folder.path() / "errors").string();
    // Ignored signals stay ignored through fork and exec, so grep, reading its own status, shows
    // what the shell was started with.
    pty::Terminal t("/bin/sh", {"-c", "grep SigIgn /proc/self/status; echo to-errors >&2"},
                    options);
    ASSERT_TRUE(t.waitForExit());
    const std::string row = t.rowText(1);
    ASSERT_EQ(row.rfind("SigIgn:", 0), 0u) << row;
    // The seven characters of "SigIgn:" are skipped and the rest is a hexadecimal mask in which
    // signal n is bit n - 1: SIGHUP, number 1, is bit 0.
    const unsigned long long ignored = std::stoull(row.substr(7), nullptr, 16);
    EXPECT_TRUE(ignored & (1ull << (SIGHUP - 1))) << row;
    EXPECT_TRUE(ignored & (1ull << (SIGUSR1 - 1))) << row;
    EXPECT_FALSE(ignored & (1ull << (SIGTERM - 1))) << row;
    EXPECT_EQ(folder.read("errors"), "to-errors\n");
    // The program has ended and its output is read, so one look without waiting settles that the
    // error text stayed off the screen.
    EXPECT_FALSE(t.waitForTextAnywhere("to-errors", 0ms));
}

TEST(PtyHarness, TerminalSharedNonBlocking) {
    // The shell reads a line, then shows its terminal's file status flags.
    pty::Terminal t("/bin/sh", {"-c", "read x; grep flags /proc/$$/fdinfo/0"});
    // The flag is set before the line that lets the read finish, so grep, which runs after the
    // read, finds it.
    t.setTerminalNonBlocking();
    t.type("go\r");
    ASSERT_TRUE(t.waitForTextAnywhere("flags:"));
    ASSERT_TRUE(t.waitForExit());
    std::string flags = t.rowText(2);
    flags = flags.substr(flags.find(':') + 1);
    // Row 1 is the echo of "go", so grep's line is row 2. The kernel prints these flags in octal,
    // hence base 8.
    EXPECT_TRUE(std::stoul(flags, nullptr, 8) & O_NONBLOCK) << t.rowText(2);
}

TEST(PtyHarness, ClosedTerminalEndsTheRead) {
    TempDir folder;
    pty::Options options;
    options.errorOutput = (folder.path() / "errors").string();
    pty::Terminal t("/bin/sh", {"-c", "trap '' HUP; echo waiting; read x; echo \"read $?\" >&2"},
                    options);
    // The text appears after the trap is set. Closing the terminal earlier could let the hangup
    // signal end the shell before its read fails.
    ASSERT_TRUE(t.waitForRow(1, "waiting"));
    t.closeTerminal();
    ASSERT_TRUE(t.waitForExit());
    // With the terminal gone the result can only be seen through the error file; status 1 is the
    // shell's answer to a read that met the end of input.
    EXPECT_EQ(folder.read("errors"), "read 1\n");
}

// A child that fails before its program runs reports back, so the constructor throws instead of
// leaving a terminal whose program exited with 127.
TEST(PtyHarness, StartFailuresThrow) {
    EXPECT_THROW(pty::Terminal("/nonexistent/program"), std::runtime_error);
    pty::Options options;
    options.workingDirectory = "/nonexistent/directory";
    EXPECT_THROW(pty::Terminal("/bin/true", {}, options), std::runtime_error);
}

} // namespace
