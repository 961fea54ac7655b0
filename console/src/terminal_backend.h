// The console on a real terminal: the screen model drawn with the sequences listed in
// terminal_output.h, keys read through the key decoder. Output is gathered in the output
// buffer and written before every wait for input. The terminal's mode is not touched
// here (see terminal_mode.h), so the backend can also drive a pipe in tests; from there it
// learns that the terminal was taken again after a stop, and then places the cursor where
// the model has it and sets its colours anew.
#pragma once

#include <deque>

#include "console/src/keys.h"
#include "console/src/line_editor.h"
#include "console/src/output_buffer.h"

namespace console {

class TerminalBackend : public InteractiveBackend {
  public:
    TerminalBackend(int inputFd, int outputFd, int width = kDefaultWidth,
                    int height = kDefaultHeight);
    ~TerminalBackend() override;

    void clearScreen() override;
    void moveCursor(int x, int y) override;
    void write(std::string_view bytes, std::size_t dataLength) override;
    // Blocks for the next key (a descriptor set to not block is waited on all the same).
    // Throws TerminalGone once the terminal is gone: its end or a failing read.
    Key nextKey() override;
    void flush() override;

    // NO_COLOR: the attribute is still modelled, but no colour is ever sent.
    void sendNoColors() { colorsOff_ = true; }

  private:
    struct Drawing; // what the units of a write send (terminal_backend_posix.cpp)
    void ensurePosition();
    void ensureColors();
    void forgetTerminalState(); // after a continue: cursor and colours unknown
    void noticeResume();

    FileDevice device_;
    OutputBuffer out_{device_};
    int inputFd_;
    KeyDecoder decoder_;
    std::deque<Key> keys_;
    int colorsSent_ = -1;        // attribute the terminal draws in, -1 unknown
    bool positionKnown_ = false; // the terminal's cursor is where the model says
    bool gone_ = false;          // the terminal went away
    bool colorsOff_ = false;     // NO_COLOR
};

} // namespace console
