// The console for a run of the program, installed while the session lives.
//
// The dialogue's session: standard input and output both terminals, the terminal backend
// in raw mode, without colours when NO_COLOR is set and not empty; on a terminal whose
// TERM is unset, empty or "dumb", stream mode in the terminal's own line mode (its suspend
// and quit characters off, as in raw mode); otherwise stream mode. Those two variables are read
// only when both ends are terminals. Standard input or output closed, the constructor throws
// (file_io.h: checkStandardStreams). On Windows both standard handles consoles give the Windows
// console backend, anything else stream mode.
//
// Report mode, for the command line's own output (batch mode's reports, help): stream mode
// on standard output, even when that is a terminal, so no colour, clearing or cursor move
// is ever sent and the output is UTF-8. Key waits answer Enter at once and line input
// gives an empty line: standard input is never read for answers. The standard streams
// carry bytes as they are (on Windows binary, and a console shows the UTF-8 right).
//
// On destruction (normal end, exit code 1, exception) the session writes out all output
// and gives the terminal its mode back, its colours reset when the program set any (on
// Windows the console's modes and code pages). A failed write is not reported from the
// destructor: the run's last console::flush() comes before it.
#pragma once

#include <cstdint>
#include <memory>

namespace console {

class Session {
  public:
    enum class Mode : std::uint8_t { Dialogue, Report };

    explicit Session(Mode mode = Mode::Dialogue);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The terminal (or the Windows console) is drawn on in raw mode.
    bool onTerminal() const;

  private:
    struct Running; // the backend and what was changed for it: one per system
    std::unique_ptr<Running> running_;
};

} // namespace console
