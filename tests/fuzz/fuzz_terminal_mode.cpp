// The terminal's mode (console/src/terminal_mode.h) and the session's choice of console
// (console/session.h), on a pseudo-terminal in a mode the fuzzer picks (the flags of
// input, output and line processing, the special characters).
//
// Raw mode or the line mode entered directly, then events: the shell setting its own mode
// while the program is stopped and the continue (SIGCONT raised here) that takes the
// terminal again, a wait for input with nothing typed, a byte typed (in raw mode), the
// program's colours noted; then the mode given back, twice. The program's mode must be the
// reference's (support/oracle_terminal_mode.h) from the start and after every continue,
// which a wait or takeResumed must be told of once; a wait with nothing typed times out
// and one after a typed byte has input; the mode given back is the terminal's own, with
// SGR 0 after it exactly when colours were noted, and the signal dispositions are as
// before (a signal that was ignored stays ignored while the mode is the program's).
//
// Or a session, for the dialogue (standard input and output each the terminal or a file,
// TERM unset, empty, "dumb" or a terminal's, NO_COLOR unset, empty or set) or for the
// command line's reports, writing a text in a colour. The console must be the drawn
// terminal exactly when both ends are the terminal and TERM names one that takes
// sequences (raw mode, the terminal's size or 80 by 25 where it tells none), the line
// terminal when both are and TERM does not (the line mode), stream mode otherwise (the mode
// untouched, 80 by 25, the text as stream mode writes it, and a line read from standard
// input as a file echoed, where report mode reads none); colours only without NO_COLOR,
// SGR 0 at the end after them; the terminal's own mode at the end.
//
// What cannot be driven in this process: a stop (SIGTSTP's handler stops the process) and
// the signals that end it (their handlers end it by the signal, as does std::terminate's);
// the terminal-mode and pseudo-terminal tests fork for those. Nor is the pseudo-terminal
// the process's controlling terminal, so no background job is met here.
//
// Input: a byte of settings (bits 0-1 raw mode, the line mode, a dialogue's session, a
// report session; bits 2-3 TERM, 4-5 NO_COLOR, 6 standard input and 7 standard output the
// terminal), two words and a byte for the flags of input, line and output processing,
// a byte each for 15 special characters, a byte each for the width and height (0: not
// told), then for the modes a byte per event, for a session a colour and the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "console/console.h"
#include "console/session.h"
#include "console/src/terminal_mode.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "memory_files.h"
#include "pseudo_terminal.h"
#include "signals_set_aside.h"
#include "support/oracle_display.h"
#include "support/oracle_terminal_mode.h"

namespace {

constexpr int kMostEvents = 16;
const std::string kReset = "\x1b[0m";

PseudoTerminal& pseudoTerminal() {
    static PseudoTerminal pty;
    return pty;
}

termios modeNow() {
    termios mode{};
    FUZZ_REQUIRE(tcgetattr(pseudoTerminal().terminal(), &mode) == 0);
    return mode;
}

// A mode a terminal may be in before the program: the flags and special characters of the
// input, but the pseudo-terminal's own control flags.
termios fuzzedMode(FuzzInput& in) {
    constexpr tcflag_t kInput[] = {IGNBRK, BRKINT, IGNPAR, PARMRK, INPCK, ISTRIP,  INLCR, IGNCR,
                                   ICRNL,  IUCLC,  IXON,   IXANY,  IXOFF, IMAXBEL, IUTF8};
    constexpr tcflag_t kLocal[] = {ISIG,   ICANON, ECHO,    ECHOE,   ECHOK,  ECHONL,
                                   NOFLSH, TOSTOP, ECHOCTL, ECHOPRT, ECHOKE, IEXTEN};
    constexpr int kSpecial[] = {VINTR,  VQUIT, VERASE,   VKILL,   VEOF,   VTIME, VMIN, VSUSP,
                                VSTART, VSTOP, VREPRINT, VWERASE, VLNEXT, VEOL,  VEOL2};
    termios mode = modeNow();
    const std::uint16_t input = in.word(), local = in.word();
    const std::uint8_t output = in.byte();
    mode.c_iflag = 0;
    for (std::size_t i = 0; i < std::size(kInput); ++i)
        if ((input >> i) & 1) mode.c_iflag |= kInput[i];
    mode.c_lflag = 0;
    for (std::size_t i = 0; i < std::size(kLocal); ++i)
        if ((local >> i) & 1) mode.c_lflag |= kLocal[i];
    // Post-processing that leaves the escape sequences as they are.
    mode.c_oflag = ((output & 1) ? OPOST : 0) | ((output & 2) ? ONLCR : 0);
    for (const int c : kSpecial) mode.c_cc[c] = static_cast<cc_t>(in.byte());
    return mode;
}

// The handlers of a few signals: those the terminal's mode takes (a continue, a stop, a
// fault, a real-time one) and one that was ignored.
struct Dispositions {
    static constexpr int kCount = 6;
    void (*handlers[kCount])(int) = {};
    static int signalNumber(int i) {
        const int signals[kCount] = {SIGCONT, SIGTSTP, SIGSEGV, SIGRTMIN, SIGRTMAX, SIGTERM};
        return signals[i];
    }
    static Dispositions now() {
        Dispositions d;
        for (int i = 0; i < kCount; ++i) {
            struct sigaction current {};
            sigaction(signalNumber(i), nullptr, &current);
            d.handlers[i] = current.sa_handler;
        }
        return d;
    }
    bool operator==(const Dispositions& o) const {
        for (int i = 0; i < kCount; ++i)
            if (handlers[i] != o.handlers[i]) return false;
        return true;
    }
};

// The properties that failed while the terminal's mode was the program's, where the
// console's handlers hold SIGABRT: checked once the mode is given back.
class Problems {
  public:
    void check(bool ok, const char* what) {
        if (!ok) failed_.push_back(what);
    }
    void require() const {
        for (const char* what : failed_) std::fprintf(stderr, "failed: %s\n", what);
        FUZZ_REQUIRE(failed_.empty());
    }

  private:
    std::vector<const char*> failed_;
};

void runMode(FuzzInput& in, bool raw, const termios& original) {
    PseudoTerminal& pty = pseudoTerminal();
    const int fd = pty.terminal();
    const termios program = raw ? oracle::rawMode(original) : oracle::lineMode(original);
    Problems problems;
    bool colorsNoted = false;
    {
        const SignalsSetAside setAside;
        const Dispositions before = Dispositions::now();
        const bool entered = raw ? console::enterRawMode(fd) : console::enterLineMode(fd);
        problems.check(entered, "entered");
        problems.check(oracle::sameMode(modeNow(), program), "the program's mode");
        const Dispositions during = Dispositions::now();
        problems.check(during.handlers[0] != before.handlers[0] &&
                           during.handlers[2] != before.handlers[2] &&
                           during.handlers[3] != before.handlers[3],
                       "handlers for a continue, a fault and a real-time signal");
        problems.check(during.handlers[5] == SIG_IGN, "an ignored signal stays ignored");
        for (int event = 0; event < kMostEvents && !in.empty(); ++event) {
            const std::uint8_t b = in.byte();
            switch (b % 4) {
            case 0: // stopped meanwhile: the shell's mode, then the continue
                problems.check(tcsetattr(fd, TCSANOW, &original) == 0, "the shell's mode");
                std::raise(SIGCONT);
                problems.check(oracle::sameMode(modeNow(), program), "taken again");
                if (b & 4) {
                    problems.check(console::takeResumed(), "told of the continue");
                } else {
                    problems.check(console::waitForInput(fd, 0) == console::WaitResult::Resumed,
                                   "the wait told of the continue");
                }
                problems.check(!console::takeResumed(), "told once");
                break;
            case 1:
                problems.check(console::waitForInput(fd, 0) == console::WaitResult::TimedOut,
                               "nothing typed: the time-out");
                break;
            case 2:
                if (!raw) break; // the line mode's input may wait for a whole line
                // Not the interrupt character, which raw mode keeps.
                pty.type(program.c_cc[VINTR] == 'x' ? "y" : "x");
                problems.check(console::waitForInput(fd, 5000) == console::WaitResult::Input,
                               "a byte typed: input");
                problems.check(tcflush(fd, TCIFLUSH) == 0, "typed input dropped");
                break;
            default:
                console::noteProgramColors(fd);
                colorsNoted = true;
                break;
            }
        }
        console::leaveTerminalMode();
        problems.check(oracle::sameMode(modeNow(), original), "given back");
        console::leaveTerminalMode();
        problems.check(oracle::sameMode(modeNow(), original), "given back twice");
        problems.check(Dispositions::now() == before, "the dispositions as before");
        problems.check(!console::takeResumed(), "nothing left to tell");
    }
    problems.require();
    FUZZ_REQUIRE(pty.written() == (colorsNoted ? kReset : ""));
}

// A standard descriptor on another file while it lives (closed again after, if it was).
class StandardDescriptorOn {
  public:
    StandardDescriptorOn(int standard, int fd) : standard_(standard), saved_(dup(standard)) {
        FUZZ_REQUIRE(dup2(fd, standard) == standard);
    }
    ~StandardDescriptorOn() {
        if (saved_ < 0) {
            close(standard_);
            return;
        }
        dup2(saved_, standard_);
        close(saved_);
    }
    StandardDescriptorOn(const StandardDescriptorOn&) = delete;
    StandardDescriptorOn& operator=(const StandardDescriptorOn&) = delete;

  private:
    int standard_;
    int saved_;
};

// An environment variable set or unset while it lives.
class EnvironmentSetting {
  public:
    EnvironmentSetting(const char* name, const char* value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentSetting() {
        if (was_) {
            setenv(name_, was_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

  private:
    const char* name_;
    std::optional<std::string> was_;
};

void runSession(FuzzInput& in, std::uint8_t settings, const termios& original, unsigned columns,
                unsigned rows) {
    static const char* const kTerms[] = {nullptr, "", "dumb", "xterm-256color"};
    static const char* const kNoColors[] = {nullptr, "", "1", nullptr};
    const bool dialogue = (settings & 3) == 2;
    const bool inOnTerminal = (settings & 0x40) != 0, outOnTerminal = (settings & 0x80) != 0;
    const char* const term = kTerms[(settings >> 2) & 3];
    const bool colorsRefused =
        kNoColors[(settings >> 4) & 3] != nullptr && *kNoColors[(settings >> 4) & 3] != '\0';
    const std::uint8_t color = in.byte();
    const std::string text = "x" + std::string(in.bytes(32));

    const bool both = dialogue && inOnTerminal && outOnTerminal;
    const bool drawn = both && term != nullptr && *term != '\0' && std::string(term) != "dumb";
    const termios during = drawn  ? oracle::rawMode(original)
                           : both ? oracle::lineMode(original)
                                  : original;
    const bool known = columns > 0 && rows > 0;
    const int width = drawn && known ? static_cast<int>(columns) : console::kDefaultWidth;
    const int height = drawn && known ? static_cast<int>(rows) : console::kDefaultHeight;

    // Standard input as a file holds a line, which a dialogue's stream mode echoes, the
    // line terminal does not (the terminal has shown it), and report mode never reads.
    const bool readsALine = !inOnTerminal;
    const std::string echo = readsALine && dialogue ? "Eger\n" : "";

    PseudoTerminal& pty = pseudoTerminal();
    static const MemoryFile input, output;
    input.fill("Eger\r\nSopron\n");
    output.fill("");
    Problems problems;
    {
        const EnvironmentSetting termSetting("TERM", term);
        const EnvironmentSetting noColorSetting("NO_COLOR", kNoColors[(settings >> 4) & 3]);
        const StandardDescriptorOn in0(STDIN_FILENO, inOnTerminal ? pty.terminal() : input.fd());
        const StandardDescriptorOn out1(STDOUT_FILENO,
                                        outOnTerminal ? pty.terminal() : output.fd());
        const SignalsSetAside setAside;
        {
            console::Session session(dialogue ? console::Session::Mode::Dialogue
                                              : console::Session::Mode::Report);
            problems.check(session.onTerminal() == drawn, "drawn exactly on a terminal's TERM");
            problems.check(oracle::sameMode(modeNow(), during), "the mode while it runs");
            problems.check(console::windowWidth() == width && console::windowHeight() == height,
                           "the window's size");
            console::setTextColor(color);
            console::write(text);
            if (readsALine)
                problems.check(console::readLine() == (dialogue ? "Eger" : ""), "the line read");
            console::flush();
        }
        problems.check(oracle::sameMode(modeNow(), original), "the mode at the end");
    }
    problems.require();

    const std::string written = outOnTerminal ? pty.written() : output.contents();
    if (drawn) {
        const bool colored = written.find("\x1b[0;") != std::string::npos;
        FUZZ_REQUIRE(colored == !colorsRefused);
        FUZZ_REQUIRE(written.ends_with(kReset) == !colorsRefused);
        if (colorsRefused) FUZZ_REQUIRE(written.find(kReset) == std::string::npos);
        return;
    }
    std::string expected;
    const bool crlf = outOnTerminal && (original.c_oflag & OPOST) && (original.c_oflag & ONLCR);
    for (const char c : oracle::streamText(text) + echo) {
        if (c == '\n' && crlf) expected += '\r';
        expected += c;
    }
    if (written != expected)
        std::fprintf(stderr, "written [%s]\nwanted  [%s]\n", written.c_str(), expected.c_str());
    FUZZ_REQUIRE(written == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t settings = in.byte();
    PseudoTerminal& pty = pseudoTerminal();
    pty.reset(0, 0);
    const termios wanted = fuzzedMode(in);
    const unsigned columns = in.byte(), rows = in.byte();
    pty.resize(columns, rows);
    pty.setMode(wanted);
    const termios original = modeNow(); // as the terminal keeps it
    if ((settings & 3) < 2) {
        runMode(in, (settings & 3) == 0, original);
    } else {
        runSession(in, settings, original, columns, rows);
    }
    return 0;
}
