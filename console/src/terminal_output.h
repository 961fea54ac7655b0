// The control sequences the terminal backend sends, built from numbers only, never from
// data. Together with the characters the output buffer lets through (output_buffer.h)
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
#pragma once

#include <cstdint>
#include <string_view>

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

} // namespace console
