// The console window as a model, and the one place where written bytes are taken apart
// and applied to it.
//
// The model: size, cursor, text attribute and (optionally) the cells. Pure, no I/O; every
// backend keeps one and it is the only truth for the cursor. Rows live in a ring, so a
// scroll costs one row of work however tall the window is.
//
// The interpreter (drawBytes) splits a write into glyphs and controls and applies each to
// the model. A device is told what each did to the model, so that it draws the same; the
// model alone (applyBytes) uses a device that draws nothing. A device offers:
//   static constexpr bool kTakesGlyphRuns;     runs of single-byte glyphs in one call
//   std::size_t glyphRun(std::string_view);    (only if so) draws such a run at the front
//                                              of the bytes, returns how many it took
//   void cell(char32_t, Advance);              a character drawn, and where it left the cursor
//   void lineFeed(bool scrolled);
//   void carriageReturn();
//   void backspace();
// The bell does nothing anywhere.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/src/display.h"

namespace console {

struct Cell {
    char32_t character = U' ';
    std::uint8_t attribute = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    int x = 1; // cursor column, 1-based
    int y = 1; // cursor row, 1-based
    std::uint8_t attribute = 7;
    bool keepsCells = true;    // false: only the cursor is modelled (stream mode)
    std::vector<Cell> cells;   // height rows of width cells, ring-ordered by topRow
    int topRow = 0;            // index in the ring of window row 1
    std::uint64_t scrolls = 0; // how many times the window has scrolled so far
};

Screen makeScreen(int width, int height, bool keepsCells = true);

// The attribute becomes (c AND 143) OR (attribute AND 112).
void setAttributeFromColor(Screen& s, std::uint8_t c);
void clearWindow(Screen& s);
// Returns false (and changes nothing) when the position lies outside the window.
bool placeCursor(Screen& s, int x, int y);

// What drawing a cell did to the cursor.
enum class Advance : std::uint8_t { SameRow, NextRow, Scrolled };
// Draws one character at the cursor in the current attribute and moves right; past the
// right edge the cursor continues at column 1 of the next row at once.
Advance drawCell(Screen& s, char32_t character);
void carriageReturn(Screen& s);
// The rows move up by one and the bottom row is blank (a model that keeps cells).
void scrollCells(Screen& s);
// One row down in the same column; true when the window scrolled. Inline: in stream
// mode every line of a report scrolls.
inline bool lineFeed(Screen& s) {
    if (s.y < s.height) {
        ++s.y;
        return false;
    }
    ++s.scrolls;
    if (s.keepsCells) scrollCells(s);
    return true;
}
void backspace(Screen& s);

const Cell& cellAt(const Screen& s, int x, int y);
// The row as UTF-8, trailing blanks trimmed.
std::string rowText(const Screen& s, int y);

// The first `dataLength` bytes come from a data file, in `encoding`: a control among them
// (7, 8, 10, 13) is drawn as its glyph, so data never moves the cursor.
template <class Device>
void drawBytes(Screen& s, std::string_view bytes, std::size_t dataLength, DataEncoding encoding,
               Device& device) {
    // Code page 852 data: each of its bytes is a glyph of its own.
    const std::size_t bytesAlone = encoding == DataEncoding::CodePage852 ? dataLength : 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if constexpr (Device::kTakesGlyphRuns) {
            // The cells that stay on the row (not the last one, which wraps) in one run;
            // the cursor moves by their count. Such a model keeps no cells. A byte below
            // the blank goes on its own: mostly it is the line feed of a line end.
            if (static_cast<std::uint8_t>(bytes[pos]) >= 0x20) {
                const auto room = static_cast<std::size_t>(s.width - s.x);
                const std::size_t taken =
                    device.glyphRun({bytes.data() + pos, std::min(room, bytes.size() - pos)});
                s.x += static_cast<int>(taken);
                pos += taken;
                if (pos == bytes.size()) break;
            }
        }
        // Text: the controls act. In data they are drawn like every other byte.
        if (pos >= dataLength) {
            switch (static_cast<std::uint8_t>(bytes[pos])) {
            case control::kCarriageReturn:
                carriageReturn(s);
                device.carriageReturn();
                ++pos;
                continue;
            case control::kLineFeed:
                device.lineFeed(lineFeed(s));
                ++pos;
                continue;
            case control::kBackspace:
                backspace(s);
                device.backspace();
                ++pos;
                continue;
            case control::kBell:
                ++pos;
                continue;
            default:
                break;
            }
        }
        const Glyph glyph = pos < bytesAlone
                                ? Glyph{characterForByte(static_cast<std::uint8_t>(bytes[pos])), 1}
                                : nextGlyph(bytes, pos);
        pos += glyph.length;
        device.cell(glyph.codePoint, drawCell(s, glyph.codePoint));
    }
}

// Applies written bytes exactly as the console does (display rule included); the first
// `dataLength` come from a data file, in `encoding`.
void applyBytes(Screen& s, std::string_view bytes, std::size_t dataLength = 0,
                DataEncoding encoding = DataEncoding::Utf8);

} // namespace console
