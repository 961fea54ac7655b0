/*
 * Keeps the window model: cursor, attribute and, if wanted, the cells. Rows are found through
 * topRow, so a scroll turns the ring and blanks one row instead of moving cells. Written bytes
 * reach the model through drawBytes, here with two devices that draw nothing: one ignores every
 * event, the other counts cells.
 */
#include "console/src/screen.h"

#include <algorithm>
#include <stdexcept>

namespace console {

namespace {

// A blank in the current attribute.
Cell blankCell(const Screen& s) {
    return Cell{U' ', s.attribute};
}

// Index in `cells` of window row y's first cell.
std::size_t rowOffset(const Screen& s, int y) {
    // With height 25 and topRow 1, row 1 lies at ring index 1 and row 25 at (1 + 25 - 1) % 25 = 0.
    const int ring = (s.topRow + y - 1) % s.height;
    return static_cast<std::size_t>(ring) * static_cast<std::size_t>(s.width);
}

Cell* rowStart(Screen& s, int y) {
    return s.cells.data() + rowOffset(s, y);
}

void blankRow(Screen& s, int y) {
    Cell* row = rowStart(s, y);
    std::fill(row, row + s.width, blankCell(s));
}

} // namespace

void scrollCells(Screen& s) {
    // The old top row's place becomes the bottom row. topRow must move first, as blankRow finds
    // the row through it.
    s.topRow = (s.topRow + 1) % s.height;
    blankRow(s, s.height);
}

Screen makeScreen(int width, int height, bool keepsCells) {
    if (width < 1 || height < 1) throw std::invalid_argument("window must be at least 1x1");
    Screen s;
    s.width = width;
    s.height = height;
    s.keepsCells = keepsCells;
    if (keepsCells)
        s.cells.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                       blankCell(s));
    return s;
}

void setAttributeFromColor(Screen& s, std::uint8_t c) {
    // Bits 0 to 3 and 7 come from c, bits 4 to 6 stay: attribute 23 with c = 4 gives 4 | 16 = 20.
    s.attribute = static_cast<std::uint8_t>((c & 143) | (s.attribute & 112));
}

void clearWindow(Screen& s) {
    // topRow can stay as it is, since all rows are now alike.
    if (s.keepsCells) std::fill(s.cells.begin(), s.cells.end(), blankCell(s));
    s.x = 1;
    s.y = 1;
}

bool placeCursor(Screen& s, int x, int y) {
    if (x < 1 || x > s.width || y < 1 || y > s.height) return false;
    s.x = x;
    s.y = y;
    return true;
}

Advance drawCell(Screen& s, char32_t character) {
    // Stored before the cursor moves: a scroll below would turn the ring under it.
    if (s.keepsCells) rowStart(s, s.y)[s.x - 1] = Cell{character, s.attribute};
    if (s.x < s.width) {
        ++s.x;
        return Advance::SameRow;
    }
    s.x = 1;
    return lineFeed(s) ? Advance::Scrolled : Advance::NextRow;
}

void carriageReturn(Screen& s) {
    s.x = 1;
}

// Stops at column 1; it neither returns to the row above nor blanks a cell.
void backspace(Screen& s) {
    if (s.x > 1) --s.x;
}

namespace {

// The model alone: nothing is drawn anywhere else.
struct ModelOnly {
    static constexpr bool kTakesGlyphRuns = false;
    void cell(char32_t, Advance) {}
    void lineFeed(bool) {}
    void carriageReturn() {}
    void backspace() {}
};

// Counts the cells drawn, wherever they land.
struct CellCount {
    static constexpr bool kTakesGlyphRuns = false;
    int cells = 0;
    void cell(char32_t, Advance) { ++cells; }
    void lineFeed(bool) {}
    void carriageReturn() {}
    void backspace() {}
};

} // namespace

void applyBytes(Screen& s, std::string_view bytes, std::size_t dataLength, DataEncoding encoding) {
    ModelOnly nothing;
    drawBytes(s, bytes, dataLength, encoding, nothing);
}

const Cell& cellAt(const Screen& s, int x, int y) {
    // A model without cells has an empty vector, so every position is refused there.
    if (!s.keepsCells || x < 1 || x > s.width || y < 1 || y > s.height)
        throw std::out_of_range("no such cell");
    return s.cells[rowOffset(s, y) + static_cast<std::size_t>(x - 1)];
}

std::string rowText(const Screen& s, int y) {
    // Only the character is tested, so trailing blanks go whatever their attribute.
    int last = s.width;
    while (last >= 1 && cellAt(s, last, y).character == U' ') --last;
    std::string text;
    for (int x = 1; x <= last; ++x) appendUtf8(text, cellAt(s, x, y).character);
    return text;
}

int displayWidth(std::string_view bytes) {
    Screen scratch = makeScreen(1, 1, false); // one cell that keeps nothing will do
    // Each cell drawn wraps and scrolls here, but the count comes from the cell calls, not the
    // cursor.
    CellCount count;
    drawBytes(scratch, bytes, 0, DataEncoding::Utf8, count);
    return count.cells;
}

} // namespace console
