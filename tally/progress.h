// The progress line of a long batch run: one line on a terminal (standard error) that
// shows the run is alive, and how far it has come.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

// How far a run has come: counted where the records arrive for the merge, per block read
// and per file, never per record.
struct ProgressCounts {
    std::size_t filesDone = 0;
    std::size_t files = 0;
    std::uint64_t records = 0; // read so far
    std::uint64_t bytes = 0;   // read so far
};

// Where the line is drawn.
class ProgressOutput {
  public:
    // Writes the text; afterwards `cells` cells at the start of the row are the line's (0:
    // none).
    virtual void put(std::string_view text, std::size_t cells) = 0;
    // The terminal's width in columns; 0 when not known.
    virtual std::size_t width() { return 0; }
    // Whether the line may be drawn now (the run is the terminal's foreground job).
    virtual bool mayDraw() { return true; }
    // Whether what is typed for standard input is echoed where the line stands.
    virtual bool isStandardInput() { return false; }
    // True once when the line went (a stop blanked it, or it was given up) since the
    // last put.
    virtual bool takeGone() { return false; }

  protected:
    ~ProgressOutput() = default;
};

using ProgressClock = std::chrono::steady_clock;

// The line's text, e.g. "2/5 fájl kész, 1234567 rekord, 48,3 MB/s" (UTF-8; bytes read
// per second over the whole run so far, in millions, with a decimal comma).
std::string progressText(const ProgressCounts& counts, ProgressClock::duration elapsed);

// The line appears once the run has lasted kDelay and changes at most every kInterval.
// Each drawing returns to the line's start with a carriage return and covers what is
// left of the one before with blanks; erase() blanks the line out and leaves the cursor
// at its start, so that other output (a remark, the reports) can take its place. The
// line is cut to one cell less than the terminal's width, so it never wraps; it is drawn
// only while the output may draw, and not while standard input is read from the same
// terminal (what is typed there shows where the line would be). The caller takes the
// time: once per block read or per file is often enough.
class ProgressLine {
  public:
    static constexpr ProgressClock::duration kDelay = std::chrono::milliseconds(500);
    static constexpr ProgressClock::duration kInterval = std::chrono::milliseconds(250);

    ProgressLine(ProgressOutput& out, ProgressClock::time_point start);
    ~ProgressLine(); // erases the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(const ProgressCounts& counts, ProgressClock::time_point now);
    void erase();
    // Standard input is read (true) or no longer (false): while it is, and it is the
    // terminal the line is on, the line is erased and not drawn.
    void readingStandardInput(bool reading);

  private:
    std::size_t room(); // cells the line may take

    ProgressOutput& out_;
    ProgressClock::time_point start_;
    ProgressClock::time_point drawnAt_{};
    std::size_t shownWidth_ = 0; // cells of the line on the terminal; 0 when none is shown
    bool heldBack_ = false;      // standard input is typed on this terminal
};

} // namespace tally
