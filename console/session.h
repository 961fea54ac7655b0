// The console for a run of the program. Standard input and output both terminals: the
// terminal backend in raw mode, without colours when NO_COLOR is set and not empty; on a
// terminal whose TERM is unset, empty or "dumb", stream mode in the terminal's own line
// mode (line_terminal_backend.h); otherwise stream mode. Those two variables are read
// only when both ends are terminals. The session installs the backend while it lives and
// on destruction (normal end, exit code 1, exception) writes out all output and gives the
// terminal its mode back, its colours reset when the program set any (on Windows the
// console's modes and code pages). A failed write is not reported from the destructor:
// the run's last console::flush() comes before it. Standard input or output closed, the
// constructor throws (standard_streams.h).
#pragma once

#include <memory>

namespace console {

class Backend;

class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool onTerminal() const { return rawMode_; }

  private:
    std::unique_ptr<Backend> backend_;
    Backend* previous_ = nullptr;
    bool rawMode_ = false;
};

} // namespace console
