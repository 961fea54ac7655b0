// A line of status at the start of a terminal's current row, which other output takes the
// place of (batch mode's progress line on standard error). It never stays in the way:
// - it is written only while the process may draw there: its job is the terminal's
//   foreground one (or the terminal is no controlling one). A job in the background, or
//   continued there, writes nothing, and a line it had is given up;
// - a stop (SIGTSTP, Ctrl+Z) or a signal sent to end the process (Ctrl+C, SIGTERM, a hang-up,
//   ...) blanks the line from its handler: one write of blanks prepared beforehand, with
//   two more for the "^Z" or "^C" the terminal echoes after the line, never reaching the
//   last column. A stop that cannot be caught (SIGSTOP), or one that comes while the line
//   is being written, has it blanked at the continue instead;
// - the caller keeps the line within width() - 1 cells, so it never wraps.
// One at a time: its handlers are installed while it lives (not for a signal that was
// ignored at the start), the dispositions before given back when it goes; they allocate
// nothing and call only async-signal-safe functions. On Windows a console has no jobs and
// no such signals: only the width and the writes.
#pragma once

#include <cstddef>
#include <string_view>

namespace console {

class StatusLine {
  public:
    explicit StatusLine(int fd);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // The terminal's width in columns now; 0 when not known.
    std::size_t width() const;
    // Whether the line may be drawn now.
    bool mayDraw() const;
    // Whether standard input is this terminal too: what is typed for it is echoed where
    // the line stands.
    bool isStandardInput() const;
    // Writes the bytes (nothing when the line may not be drawn); afterwards `cells` cells at
    // the start of the row are the line's (0: none), which a stop or an ending signal blanks.
    void put(std::string_view bytes, std::size_t cells);
    // True once when the line was blanked or given up since the last put: it is no longer
    // there.
    bool takeGone();

  private:
    int fd_;
    bool handlers_ = false; // this one installed them
};

} // namespace console
