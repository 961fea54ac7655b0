// Batch mode's progress line as its rules describe it, written apart from the line's own
// code, for the line's fuzz target and tests:
// - the text: "F/N fájl kész, R rekord, M,T MB/s": the files done of all, the records
//   read, and the bytes read per second over the run so far in millions, to a tenth,
//   rounded half up, with a decimal comma. The line works the rate out in floating point,
//   so where the exact rate lies within the reach of a double's rounding of a half tenth,
//   either tenth is the line's;
// - a row of a terminal the line is drawn on: a carriage return goes to the row's start,
//   a blank or a character one cell on from the cursor. The line writes nothing else,
//   keeps out of the last column (a terminal's wrap there is deferred, or not) and never
//   leaves its row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/oracle_display.h"

namespace oracle {

// GNU C++'s 128-bit integer (__extension__: no -Wpedantic warning for it).
__extension__ typedef unsigned __int128 Unsigned128;

struct ProgressCounts {
    std::uint64_t filesDone = 0;
    std::uint64_t files = 0;
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
};

// The texts the line may show for the counts after `elapsedNs` nanoseconds of the run:
// one, or two where the rate is on the edge between two tenths.
inline std::vector<std::string> progressTexts(const ProgressCounts& c, std::int64_t elapsedNs) {
    std::vector<std::uint64_t> tenths;
    if (elapsedNs <= 0) {
        tenths.push_back(0);
    } else {
        // The rate in tenths of a million bytes a second: bytes * 10^4 / nanoseconds.
        const auto ns = static_cast<Unsigned128>(elapsedNs);
        const Unsigned128 scaled = static_cast<Unsigned128>(c.bytes) * 10000;
        const auto whole = static_cast<std::uint64_t>(scaled / ns);
        const Unsigned128 left = scaled % ns;
        const std::uint64_t rounded = whole + (2 * left >= ns ? 1 : 0);
        // How far the exact rate is from the half, against what a double's few roundings
        // (each within 2^-53 of the value) may move it: 10^-13 of it, and a little more.
        const long double fromHalf =
            (static_cast<long double>(2 * left) - static_cast<long double>(ns)) /
            (2.0L * static_cast<long double>(ns));
        const long double reach =
            static_cast<long double>(scaled) / static_cast<long double>(ns) * 1e-13L + 1e-12L;
        if (fromHalf < reach && fromHalf > -reach) {
            tenths.push_back(whole);
            tenths.push_back(whole + 1);
        } else {
            tenths.push_back(rounded);
        }
    }
    std::vector<std::string> texts;
    for (const std::uint64_t t : tenths)
        texts.push_back(std::to_string(c.filesDone) + "/" + std::to_string(c.files) +
                        " f\u00e1jl k\u00e9sz, " + std::to_string(c.records) + " rekord, " +
                        std::to_string(t / 10) + "," + std::to_string(t % 10) + " MB/s");
    return texts;
}

// The characters of a UTF-8 text, one cell each.
inline std::u32string cellsOf(std::string_view text) {
    std::u32string cells;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char u = utf8At(text, i);
        if (u.length == 0) {
            cells.push_back(static_cast<std::uint8_t>(text[i]) < 0x80 ? text[i] : U'\uFFFD');
            ++i;
        } else {
            cells.push_back(u.codePoint);
            i += u.length;
        }
    }
    return cells;
}

// The row the line stands on. Width 0: the terminal's width is not known, the row has no
// end. A terminal made narrower keeps what fits; what is left in its new last column,
// where the line may not write, is the narrowing's, and no look at the row sees it until
// it is written again.
class TerminalRow {
  public:
    explicit TerminalRow(std::size_t width) : width_(width) {}

    std::size_t width() const { return width_; }
    std::size_t cursor() const { return cursor_; }

    void resize(std::size_t width) {
        if (width != 0 && (width_ == 0 || width < width_)) {
            if (cells_.size() > width) cells_.resize(width);
            if (cells_.size() == width && cells_.back().character != U' ')
                cells_.back().leftByResize = true;
            if (cursor_ > width - 1) cursor_ = width - 1;
        }
        width_ = width;
    }

    // What the line writes. False, with the reason, for anything but carriage returns,
    // blanks and characters, or for a cell in the last column.
    bool take(std::string_view bytes, std::string& fault) {
        for (std::size_t i = 0; i < bytes.size();) {
            if (bytes[i] == '\r') {
                cursor_ = 0;
                ++i;
                continue;
            }
            const Utf8Char u = utf8At(bytes, i);
            const bool character =
                (u.length > 0 && u.codePoint >= 0xA0 && isOneCell(u.codePoint)) ||
                (bytes[i] >= 0x20 && bytes[i] < 0x7F);
            if (!character) {
                fault = "a byte the line never writes: " + std::to_string(+bytes[i]);
                return false;
            }
            if (width_ != 0 && cursor_ + 1 >= width_) {
                fault = "a cell in the last column, " + std::to_string(width_);
                return false;
            }
            if (cells_.size() <= cursor_) cells_.resize(cursor_ + 1);
            cells_[cursor_] = {u.length > 0 ? u.codePoint : static_cast<char32_t>(bytes[i]), false};
            ++cursor_;
            i += u.length > 0 ? u.length : 1;
        }
        return true;
    }

    // Other output ended the row: the cursor is at the start of a fresh one.
    void newRow() {
        cells_.clear();
        cursor_ = 0;
    }

    // One past the last cell that shows something.
    std::size_t shownEnd() const {
        std::size_t end = 0;
        for (std::size_t i = 0; i < cells_.size(); ++i)
            if (cells_[i].character != U' ' && !cells_[i].leftByResize) end = i + 1;
        return end;
    }
    // The row shows the text from its start and nothing after it.
    bool shows(std::u32string_view text) const {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (i >= cells_.size() || cells_[i].character != text[i]) return false;
        return shownEnd() <= text.size();
    }
    std::string describe() const {
        std::string s;
        for (const Cell& c : cells_) appendUtf8(s, c.leftByResize ? U'#' : c.character);
        return "[" + s + "] cursor " + std::to_string(cursor_) + " width " + std::to_string(width_);
    }

  private:
    struct Cell {
        char32_t character = U' ';
        bool leftByResize = false;
    };
    std::size_t width_;
    std::vector<Cell> cells_; // cells never written are blanks
    std::size_t cursor_ = 0;
};

} // namespace oracle
