// The console on a real terminal: the screen model drawn with the sequences below, keys
// read through the key decoder. Output is gathered in the output buffer and written
// before every wait for input. The terminal's mode is not touched here (see
// terminal_mode.h), so the backend can also drive a pipe in tests; from there it learns
// that the terminal was taken again after a stop. The shell has written on it meanwhile,
// so the whole window is drawn again from the model, which keeps every cell for it (once
// the program has cleared the window; before, only the cursor is placed anew).
//
// The control sequences the terminal backend sends are built from numbers only, never
// from data. Together with the characters the output buffer lets through (output_buffer.h)
// these are all the bytes that reach a terminal:
//
//   CR                  carriage return: column 1 of the row
//   LF                  one row down, scrolling at the bottom (output post-processing off)
//   BS                  one column left
//   CR LF               after drawing in the last column: the wrap, sent explicitly so the
//                       terminal's deferred wrap never disagrees with the model
//   ESC [ row ; col H   cursor to an absolute position (1-based)
//   ESC [ H ESC [ 2 J   cursor home and clear the screen in the current colours
//   ESC [ 2 K           blank the whole row the cursor is on (the new row after a scroll)
//   ESC [ 0 ; f ; b m   colours from the attribute: f in 30..37 or 90..97, b in 40..47 or
//                       100..107
//   ESC [ 0 m           the terminal's own colours again, when it is given back (at the
//                       end, on a signal, on a stop: terminal_mode.h), and only when colours
//                       were set before
//
// Drawn again after a stop, the window is sent row by row, each as ESC [ row ; 1 H and its
// cells with their colours (the bottom right cell too: a terminal wraps only at the next
// character), then the cursor's position.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "console/src/backend.h"
#include "console/src/key_decoder.h"
#include "console/src/output_buffer.h"

namespace console {

inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
inline constexpr std::string_view kEraseRow = "\x1b[2K";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";

// One sequence with numbers in it.
struct Sequence {
    char bytes[24];
    std::uint8_t length = 0;
    std::string_view view() const { return {bytes, length}; }
};

Sequence sgrForAttribute(std::uint8_t attribute);
Sequence cursorPosition(int x, int y);

class TerminalBackend : public InteractiveBackend {
  public:
    TerminalBackend(int inputFd, int outputFd, int width = kDefaultWidth,
                    int height = kDefaultHeight);
    ~TerminalBackend() override;

    void clearScreen() override;
    void moveCursor(int x, int y) override;
    void write(std::string_view bytes, std::size_t dataLength, DataEncoding encoding) override;
    // Blocks for the next key (a descriptor set to not block is waited on all the same).
    // Throws TerminalGone once the terminal is gone: its end or a failing read.
    Key nextKey() override;
    void flush() override;

    // NO_COLOR: the attribute is still modelled, but no colour is ever sent.
    void sendNoColors() { colorsOff_ = true; }

  private:
    struct Drawing; // what the glyphs and controls of a write send
    void ensurePosition();
    void ensureColors();
    void sendColors(std::uint8_t attribute);
    void forgetTerminalState(); // after a continue: cursor and colours unknown
    void drawAgain();           // after a continue: the whole window from the model
    void noticeResume();

    FileDevice device_;
    OutputBuffer out_{device_};
    int inputFd_;
    KeyDecoder decoder_;
    std::deque<Key> keys_;
    int colorsSent_ = -1;        // attribute the terminal draws in, -1 unknown
    bool positionKnown_ = false; // the terminal's cursor is where the model says
    bool windowDrawn_ = false;   // cleared once: the model's cells are what the window shows
    bool gone_ = false;          // the terminal went away
    bool colorsOff_ = false;     // NO_COLOR
};

} // namespace console
