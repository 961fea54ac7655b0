// The console window as a model: size, cursor, text attribute and (optionally) the
// cells. Pure, no I/O; every backend keeps one and it is the only truth for the cursor.
// Rows live in a ring, so a scroll costs one row of work however tall the window is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

struct Cell {
    char32_t character = U' ';
    std::uint8_t attribute = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};

constexpr int kDefaultWidth = 80;
constexpr int kDefaultHeight = 25;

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

// Applies written bytes exactly as the console does (display rule included); the first
// `dataLength` come from a data file (see draw.h).
void applyBytes(Screen& s, std::string_view bytes, std::size_t dataLength = 0);

const Cell& cellAt(const Screen& s, int x, int y);
// The row as UTF-8, trailing blanks trimmed.
std::string rowText(const Screen& s, int y);

} // namespace console
