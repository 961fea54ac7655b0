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
//
// The terminal's size is read again at each continue. When it is no longer the window's
// (the user made the terminal smaller, or larger, while the program was stopped: a taller
// one would not scroll where the window does), the terminal shows a view of the window
// from then on, once the program has cleared it, until a continue finds the window's size
// again: each row of the window up to its last cell that is not a blank on black (the
// cursor's row at least up to the cursor) on as many rows of the view's width as it takes
// (the terminal's width, at most the window's), the last of them padded with blanks in
// the colours of the row's last cell; of these rows as many as the terminal has, ending
// with the last one that holds something or the cursor (the cursor's row at the top when
// that does not fit otherwise). So the current prompt, what is typed and as much of the
// rows above as fits show. The view is drawn from the window's model before every wait
// for input and at the end, each of its rows that changed sent whole as above, then the
// cursor's position; the terminal's rows and columns outside the view are not the
// program's, as those past a larger terminal's window are not.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "console/src/backend.h"
#include "console/src/key_decoder.h"
#include "console/src/output_buffer.h"
#include "console/src/sequences.h"

namespace console {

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

    // The terminal was taken again after a stop, and now has this many columns and rows (0:
    // unknown, taken as the window's). The shell wrote on it meanwhile: the whole window is
    // drawn again, or its view when the terminal's size is another.
    void takenAgain(int columns, int rows);

  private:
    struct Drawing; // what the glyphs and controls of a write send
    void ensurePosition();
    void ensureColors();
    void sendColors(std::uint8_t attribute);
    void forgetTerminalState();          // after a continue: cursor and colours unknown
    void drawAgain();                    // after a continue: the whole window from the model
    bool viewFor(int columns, int rows); // after a continue: whether a view is needed
    void drawView();                     // the view of a window larger than the terminal
    void noticeSize();                   // after a continue: the window or its view drawn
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
    // The view of a window larger than the terminal (drawn from the model at each flush).
    bool viewing_ = false;
    int viewColumns_ = 0; // the terminal's size
    int viewRows_ = 0;
    std::vector<Cell> viewShown_; // the view's rows as the terminal shows them; empty: unknown
    int viewCursorX_ = 0;         // where the view's cursor was sent; 0: unknown
    int viewCursorY_ = 0;
};

} // namespace console
