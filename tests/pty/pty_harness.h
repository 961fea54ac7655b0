// Runs a program on a pseudo-terminal and emulates the terminal, so tests can type keys
// and read back the screen a user would see: text, colours, the cursor and the tty mode.
//
//   pty::Terminal t(PROGRAM, {"arg"});              // 80x25, sane canonical mode
//   ASSERT_TRUE(t.waitForText(4, "A fájl neve:"));   // waits, or fails with a screen dump
//   t.type("name\r");
//   ASSERT_TRUE(t.waitForCursor(1, 5));
//   EXPECT_EQ(t.cell(1, 4).foreground, 15);
//   ASSERT_TRUE(t.waitForExit());
//   EXPECT_EQ(t.exitStatus().code, 0);
//
// Rows and columns are 1-based, as the console layer counts them. Waits never sleep for a
// fixed time: they read output until the condition holds or the deadline passes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace pty {

// Generous: the tests also run under sanitizers.
constexpr std::chrono::milliseconds kDefaultTimeout{10000};

// Colour values of a cell besides the palette indexes 0..255.
constexpr int kDefaultColor = -1; // the terminal's default (SGR 39 / 49 / 0)
constexpr int kDirectColor = -2;  // a 24-bit colour (SGR 38;2 / 48;2)

// The mode a login shell's terminal starts in: canonical input with echo, signals on,
// CR read as LF, LF written as CR LF, the usual control characters.
termios saneMode();

struct Options {
    int columns = 80;
    int rows = 25;
    termios mode = saneMode();
    // The test's environment, without NO_COLOR, which would change what the program
    // draws.
    bool inheritEnvironment = true;
    // "NAME=value" entries added to (or replacing those of) the environment; "NAME"
    // alone removes the variable. TERM is set to xterm-256color unless given here.
    std::vector<std::string> environment;
    std::string workingDirectory; // empty: the test's own
    // Signals the program starts with ignored (as under nohup); all others are at their
    // defaults.
    std::vector<int> ignoredSignals;
    // Standard error output to this file instead of the terminal (empty: the terminal).
    std::string errorOutput;
    // The program runs as a shell's foreground job: in a process group of its own, under a
    // parent that stands for the shell and ends as the program ends (same exit code, same
    // signal). Without it the program leads its session, whose process group the system
    // counts as orphaned: a stop signal sent to it (SIGTSTP, SIGTTIN, SIGTTOU) is discarded.
    bool jobControl = false;
    // With jobControl: the job starts in the background, as after `tally &`, with the
    // stand-in shell's group in the terminal's foreground, so a change of the terminal's
    // mode stops it (SIGTTOU). Terminal::bringToForeground does what the shell's `fg` does.
    bool startInBackground = false;
};

struct ExitStatus {
    bool running = true;
    bool exited = false; // ended normally: `code` is its exit code
    int code = -1;
    bool signalled = false; // ended by a signal: `signal` is its number
    int signal = 0;
    std::string describe() const;
};

struct Cell {
    std::string text;               // the character as UTF-8; " " for an empty cell
    int foreground = kDefaultColor; // palette index, kDefaultColor or kDirectColor
    int background = kDefaultColor;
    bool bold = false;
    bool reverse = false;
};

class Terminal {
  public:
    // Starts `program` (a path; not searched in PATH) with `args` (without argv[0]).
    // Throws std::runtime_error when the pseudo-terminal, the working directory or the
    // program cannot be set up.
    Terminal(const std::string& program, const std::vector<std::string>& args = {},
             const Options& options = {});
    ~Terminal(); // kills the program if it still runs
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Types bytes as keys: "\r" Enter, "\x7f" Backspace, "\x1b[A" Up, "\x03" Ctrl+C.
    // Output read meanwhile goes to the screen.
    void type(std::string_view bytes);
    // Reads the output that is there already, or arrives within `upTo`.
    void pump(std::chrono::milliseconds upTo = std::chrono::milliseconds{0});

    // The screen as it stands (call pump() or a wait first for fresh output).
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    std::string rowText(int row) const; // UTF-8, trailing blanks trimmed
    Cell cell(int column, int row) const;
    int cursorColumn() const;
    int cursorRow() const;
    std::string screenDump() const; // every row numbered, the cursor, the exit status
    // Every byte the program wrote to the terminal so far, as it came.
    const std::string& rawOutput() const { return raw_; }

    // Waits until `condition` holds, reading output meanwhile. On time-out (or when the
    // program has ended with the condition still false) the result fails with `what`
    // and a screen dump: use ASSERT_TRUE / EXPECT_TRUE.
    testing::AssertionResult waitFor(const std::function<bool()>& condition,
                                     const std::string& what,
                                     std::chrono::milliseconds timeout = kDefaultTimeout);
    testing::AssertionResult waitForText(int row, std::string_view text,
                                         std::chrono::milliseconds timeout = kDefaultTimeout);
    testing::AssertionResult waitForRow(int row, std::string_view wholeRow,
                                        std::chrono::milliseconds timeout = kDefaultTimeout);
    testing::AssertionResult
    waitForTextAnywhere(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout);
    testing::AssertionResult waitForCursor(int column, int row,
                                           std::chrono::milliseconds timeout = kDefaultTimeout);
    // Waits for the program to end and reads all it wrote before.
    testing::AssertionResult waitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);

    pid_t pid() const { return programPid_; }
    void sendSignal(int signal);
    bool running(); // reaps the program when it has ended
    const ExitStatus& exitStatus() const { return status_; }
    // True while the program is stopped (by SIGTSTP, SIGSTOP and the like).
    bool stopped() const;
    testing::AssertionResult waitForStop(std::chrono::milliseconds timeout = kDefaultTimeout);
    // A job started in the background (Options::startInBackground): the stand-in shell
    // makes its group the terminal's foreground, then continues it.
    void bringToForeground();

    // The tty mode before the program started, and now (also after it ended).
    const termios& modeBefore() const { return modeBefore_; }
    termios currentMode() const;
    // Sets the tty mode, as a shell does when it takes the terminal back from a job.
    void setMode(const termios& mode);

    // Writes to the terminal as another program on it would (the shell after the program
    // stopped or ended), through the tty's output processing, and reads it onto the screen.
    void writeAsShell(std::string_view bytes);
    // The window changes its size, as when the user drags it: the tty's size is set (the
    // foreground group gets SIGWINCH) and the emulated screen takes the new size, keeping
    // what it shows as the emulator does. Output already sent is read first.
    void resize(int columns, int rows);
    // Sets O_NONBLOCK on the open file description the program has as its terminal, as
    // another process sharing the terminal may do.
    void setTerminalNonBlocking();
    // The terminal goes away (its window closed): the master side is closed, the tty hung
    // up. Nothing more is typed or read onto the screen; the tty mode can no longer be read.
    void closeTerminal();

  private:
    void start(const std::string& program, const std::vector<std::string>& args,
               const Options& options);
    void release();
    bool readOutput(int timeoutMs); // false when nothing came
    void reap(int options);

    int columns_;
    int rows_;
    int master_ = -1;
    int slave_ = -1; // kept open: the tty and its mode outlive the program
    int pidfd_ = -1;
    pid_t pid_ = -1;        // the child: the program, or the stand-in shell (jobControl)
    pid_t programPid_ = -1; // the program
    ExitStatus status_;
    termios modeBefore_{};
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string raw_;
};

// Compares two tty modes field by field (flags, control characters, speeds); a failure
// names every field that differs.
testing::AssertionResult sameMode(const termios& expected, const termios& actual);

} // namespace pty
