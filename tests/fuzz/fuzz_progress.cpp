// Batch mode's progress line (tally/progress.h), driven by a script of a run's events: the
// counts growing and the clock going on in steps of any size, remarks, standard input
// read or not, the terminal resized, stopped and continued in the foreground or the
// background. Either on a model terminal of the target's own (the ProgressOutput the line
// draws on), or on a pseudo-terminal through the console's status line
// (console/status_line.h), as batch mode has it on standard error; there a continue's
// handler blanks the line (SIGCONT raised here, as after a stop that could not be caught).
//
// The reference is the line's rules (support/oracle_progress.h for its text and the
// terminal's row): nothing in the first half second; from then on drawn at once when
// nothing of it is shown, otherwise at most every quarter of a second; never while the
// run is in the background, nor while standard input is typed on the line's terminal; the
// text cut one cell short of the width; the rest of what was shown before covered; erased
// (blanks, the cursor back at the row's start) before a remark, when standard input starts
// being typed on its terminal, and at the end; the cells it says it holds covering all it
// shows. Each event must write exactly what the rules call for (nothing where no drawing
// or erase is due) and leave the row showing what it must.
//
// A stop's blanks are prepared at the line's last drawing, for the width of then: on a
// terminal made narrower since they would reach past its last column, so the
// pseudo-terminal is continued only while it is at least as wide as at the last drawing.
//
// Input: a byte of settings (bit 0 the pseudo-terminal, bit 1 standard input is the
// line's terminal), a byte for the width (0: not known), then events, a byte each (its low
// three bits the kind, the others its choices) with what it needs: for an update a step of
// the clock (a word, in units the byte picks) and the counts that change (each a byte for
// its length and as many bytes), for a resize the width.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "console/status_line.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "pseudo_terminal.h"
#include "signals_set_aside.h"
#include "support/oracle_progress.h"
#include "tally/progress.h"

namespace {

using namespace std::chrono_literals;
using tally::ProgressClock;

constexpr std::int64_t kDelayNs = 500'000'000;
constexpr std::int64_t kIntervalNs = 250'000'000;
constexpr std::int64_t kUnitsNs[4] = {1'000'000, 10'000'000, 1'000, 1};
constexpr unsigned kRows = 24;
constexpr int kMostEvents = 200;

std::uint64_t number(FuzzInput& in) {
    std::uint64_t value = 0;
    const std::size_t length = in.byte() % 9;
    for (std::size_t i = 0; i < length; ++i) value |= std::uint64_t{in.byte()} << (8 * i);
    return value;
}

// The terminal of the model: what the line puts, the width, the foreground, standard
// input typed on it, and a stop that blanked the line.
class ModelOutput final : public tally::ProgressOutput {
  public:
    void put(std::string_view text, std::size_t cells) override {
        written += text;
        lastCells = cells;
    }
    std::size_t width() override { return columns; }
    bool mayDraw() override { return foreground; }
    bool isStandardInput() override { return typedHere; }
    bool takeGone() override { return std::exchange(gone, false); }

    std::string written;
    std::size_t lastCells = 0;
    std::size_t columns = 0;
    bool foreground = true;
    bool typedHere = false;
    bool gone = false;
};

// The line on the status line, as batch mode draws it on standard error.
class StatusLineOutput final : public tally::ProgressOutput {
  public:
    explicit StatusLineOutput(int fd) : line_(fd) {}
    void put(std::string_view text, std::size_t cells) override {
        line_.put(text, cells);
        lastCells = cells;
    }
    std::size_t width() override { return line_.width(); }
    bool mayDraw() override { return line_.mayDraw(); }
    bool isStandardInput() override { return line_.isStandardInput(); }
    bool takeGone() override { return line_.takeGone(); }

    std::size_t lastCells = 0;

  private:
    console::StatusLine line_;
};

// What the model terminal is told of the terminal's changes; the pseudo-terminal learns
// them itself.
void setColumns(ModelOutput& out, std::size_t width) {
    out.columns = width;
}
void setColumns(StatusLineOutput&, std::size_t) {}
// Told once, until the line takes it.
void setGone(ModelOutput& out) {
    out.gone = true;
}
void setGone(StatusLineOutput&) {}
void setForeground(ModelOutput& out, bool foreground) {
    out.foreground = foreground;
}
void setForeground(StatusLineOutput&, bool) {}

PseudoTerminal& pseudoTerminal() {
    static PseudoTerminal pty;
    return pty;
}

// Standard input is the pseudo-terminal while it lives (closed again after, if it was).
class StandardInputOn {
  public:
    explicit StandardInputOn(int fd) : saved_(dup(STDIN_FILENO)) {
        FUZZ_REQUIRE(dup2(fd, STDIN_FILENO) == STDIN_FILENO);
    }
    ~StandardInputOn() {
        if (saved_ < 0) {
            close(STDIN_FILENO);
            return;
        }
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    StandardInputOn(const StandardInputOn&) = delete;
    StandardInputOn& operator=(const StandardInputOn&) = delete;

  private:
    int saved_;
};

// The line's rules, the row it stands on, and what was written for each event.
class Reference {
  public:
    Reference(std::size_t width, bool typedHere) : row(width), typedHere_(typedHere) {}

    oracle::TerminalRow row;
    bool shown = false;         // something of the line is on the row
    bool heldBack = false;      // standard input is typed on the line's terminal
    bool foreground = true;     // the run is the terminal's foreground job
    std::int64_t now = 0;       // since the run's start
    std::int64_t drawnAt = 0;   // the last drawing
    std::size_t drawnWidth = 0; // the width at the last drawing

    bool drawingDue() const {
        return now >= kDelayNs && (!shown || now - drawnAt >= kIntervalNs) && !heldBack &&
               foreground && row.width() != 1;
    }

    void expectNothing(const std::string& written) const {
        if (!written.empty()) std::fprintf(stderr, "wrote [%s]\n", written.c_str());
        FUZZ_REQUIRE(written.empty());
    }

    void expectDrawing(const std::string& written, std::size_t cells,
                       const oracle::ProgressCounts& counts) {
        take(written);
        const std::size_t room = row.width() == 0 ? std::u32string::npos : row.width() - 1;
        bool matches = false;
        for (const std::string& text : oracle::progressTexts(counts, now)) {
            const std::u32string cut = oracle::cellsOf(text).substr(0, room);
            matches = matches || row.shows(cut);
        }
        if (!matches)
            std::fprintf(stderr, "row %s, wanted [%s]\n", row.describe().c_str(),
                         oracle::progressTexts(counts, now)[0].c_str());
        FUZZ_REQUIRE(matches);
        FUZZ_REQUIRE(cells >= row.shownEnd() && cells <= room);
        shown = true;
        drawnAt = now;
        drawnWidth = row.width();
    }

    void expectErase(const std::string& written, std::size_t cells) {
        FUZZ_REQUIRE(!written.empty());
        take(written);
        if (row.shownEnd() != 0) std::fprintf(stderr, "row %s\n", row.describe().c_str());
        FUZZ_REQUIRE(row.shownEnd() == 0 && row.cursor() == 0 && cells == 0);
        shown = false;
    }

    // What an erase would write: blanks when the line is shown, otherwise nothing.
    void expectEraseIfShown(const std::string& written, std::size_t cells) {
        if (shown) {
            expectErase(written, cells);
        } else {
            expectNothing(written);
        }
    }

    bool typedHere() const { return typedHere_; }

  private:
    void take(const std::string& written) {
        std::string fault;
        if (!row.take(written, fault))
            std::fprintf(stderr, "%s after row %s\n", fault.c_str(), row.describe().c_str());
        FUZZ_REQUIRE(fault.empty());
    }

    bool typedHere_;
};

// The script run on one of the two outputs: `written` gives what was written since it was
// last asked, `cells` the cells the line's last put said it holds.
template <typename Output, typename Written>
void runScript(FuzzInput& in, Reference& ref, Output& out, Written written, bool onPty) {
    const ProgressClock::time_point start = ProgressClock::time_point{} + 1000s;
    tally::ProgressCounts counts;
    {
        tally::ProgressLine line(out, start);
        for (int event = 0; event < kMostEvents && !in.empty(); ++event) {
            const std::uint8_t b = in.byte();
            const bool choice = (b >> 3) & 1;
            switch (b & 7) {
            case 0:
            case 1:
            case 2: {
                ref.now += std::int64_t{in.word()} * kUnitsNs[(b >> 3) & 3];
                if (b & 0x20) {
                    counts.filesDone = number(in);
                    counts.files = number(in);
                }
                if (b & 0x40) counts.records = number(in);
                if (b & 0x80) counts.bytes = number(in);
                const bool due = ref.drawingDue();
                line.update(counts, start + std::chrono::nanoseconds(ref.now));
                if (due) {
                    ref.expectDrawing(
                        written(), out.lastCells,
                        {counts.filesDone, counts.files, counts.records, counts.bytes});
                } else {
                    ref.expectNothing(written());
                }
                break;
            }
            case 3: // erased, and a remark written after it
                line.erase();
                ref.expectEraseIfShown(written(), out.lastCells);
                if (choice) {
                    if (onPty) {
                        const std::string remark = "tally: x.txt <-- \u00fcres\n";
                        FUZZ_REQUIRE(::write(pseudoTerminal().terminal(), remark.data(),
                                             remark.size()) == static_cast<ssize_t>(remark.size()));
                        FUZZ_REQUIRE(written() == remark);
                    }
                    ref.row.newRow();
                }
                break;
            case 4:
                line.readingStandardInput(choice);
                ref.heldBack = choice && ref.typedHere();
                if (ref.heldBack) {
                    ref.expectEraseIfShown(written(), out.lastCells);
                } else {
                    ref.expectNothing(written());
                }
                break;
            case 5: {
                const std::size_t width = in.byte();
                if (onPty) pseudoTerminal().resize(static_cast<unsigned>(width), kRows);
                setColumns(out, width);
                ref.row.resize(width);
                ref.expectNothing(written());
                break;
            }
            default:
                if (onPty) {
                    // A continue after a stop that could not be caught: its handler blanks
                    // the line with the blanks of the last drawing.
                    const bool narrower = ref.row.width() != 0 &&
                                          (ref.drawnWidth == 0 || ref.row.width() < ref.drawnWidth);
                    if (ref.shown && narrower) break;
                    std::raise(SIGCONT);
                    ref.expectEraseIfShown(written(), 0);
                } else if ((b & 7) == 6) {
                    // Stopped: the line blanked and the shell's lines after it; continued
                    // in the foreground or in the background.
                    if (ref.shown) setGone(out);
                    ref.shown = false;
                    ref.row.newRow();
                    ref.foreground = !choice;
                    setForeground(out, ref.foreground);
                } else if (!ref.foreground) {
                    // Brought to the foreground: the shell's line, then a fresh row.
                    ref.foreground = true;
                    setForeground(out, true);
                    ref.row.newRow();
                }
                ref.expectNothing(written());
                break;
            }
        }
    }
    ref.expectEraseIfShown(written(), out.lastCells); // at the end
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t settings = in.byte();
    const bool onPty = (settings & 1) != 0;
    const bool typedHere = (settings & 2) != 0;
    const std::size_t width = in.byte();
    Reference ref(width, typedHere);

    if (!onPty) {
        ModelOutput out;
        out.columns = width;
        out.typedHere = typedHere;
        runScript(
            in, ref, out, [&] { return std::exchange(out.written, {}); }, false);
        return 0;
    }

    PseudoTerminal& pty = pseudoTerminal();
    pty.reset(static_cast<unsigned>(width), kRows);
    const SignalsSetAside setAside;
    std::optional<StandardInputOn> input;
    if (typedHere) input.emplace(pty.terminal());
    StatusLineOutput out(pty.terminal());
    runScript(
        in, ref, out, [&] { return pty.written(); }, true);
    return 0;
}
