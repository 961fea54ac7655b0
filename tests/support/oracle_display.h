// What the console shows for written bytes, modelled apart from the console's own code,
// for the references of the fuzz targets and tests:
// - a write is taken apart into glyphs: a valid shortest-form UTF-8 sequence of a
//   character drawn in one cell is one glyph; every other byte is one glyph, its
//   character from the byte table (oracle_code_page.h). Outside the part that comes from
//   a data file the bytes 7, 8, 10 and 13 act instead (bell, backspace, line feed,
//   carriage return); inside it they are glyphs too. A data part from a file that is not
//   UTF-8 throughout is code page 852: each of its bytes is a glyph of its own, from the
//   byte table, and no UTF-8 sequence is taken together there;
// - stream mode writes each glyph's character as UTF-8 and "\n" for a line feed, nothing
//   for the other controls;
// - a window of cells: a glyph is drawn at the cursor in the current attribute and moves
//   it right, past the right edge to column 1 of the next row; a line feed below the last
//   row scrolls the window up, a blank row in the current attribute coming in.
//
// Which characters take one cell comes from the committed table of the Unicode data
// (console/src/cell_table.h), read here as data.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/src/cell_table.h"
#include "support/oracle_code_page.h"

namespace oracle {

// A valid shortest-form UTF-8 sequence (of any code point) at bytes[pos].
struct Utf8Char {
    char32_t codePoint = 0;
    std::size_t length = 0; // 0: none starts here
};

inline Utf8Char utf8At(std::string_view bytes, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(pos);
    std::size_t length;
    char32_t smallest;
    if (lead >= 0xC0 && lead < 0xE0) {
        length = 2;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        length = 4;
        smallest = 0x10000;
    } else {
        return {};
    }
    if (bytes.size() - pos < length) return {};
    char32_t c = lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return {};
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
    return {c, length};
}

inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Whether a terminal draws the character in one cell, by the Unicode data's ranges.
inline bool isOneCell(char32_t c) {
    namespace t = console::cell_table;
    const auto& ranges = t::oneCellRanges;
    // The last range that starts at c or before it.
    std::size_t low = 0, high = ranges.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if ((ranges[mid] >> t::spanBits) <= c) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low == 0) return false;
    const std::uint32_t entry = ranges[low - 1];
    const char32_t first = entry >> t::spanBits;
    const std::uint32_t after = entry & ((1u << t::spanBits) - 1);
    return c <= first + after;
}

// A text spelt in UTF-8 as code page 852 bytes, ASCII as it is; for the program's own
// texts, which it writes in that code page. Every character must have a byte.
inline std::string codePage852Text(std::string_view utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char u = utf8At(utf8, i);
        if (u.length == 0 || u.codePoint < 0x80) {
            bytes += utf8[i++];
            continue;
        }
        bytes += static_cast<char>(codePage852Byte(u.codePoint));
        i += u.length;
    }
    return bytes;
}

struct Glyph {
    char32_t character = 0;
    std::size_t length = 0;
};

inline Glyph glyphAt(std::string_view bytes, std::size_t pos) {
    const Utf8Char u = utf8At(bytes, pos);
    if (u.length >= 2 && isOneCell(u.codePoint)) return {u.codePoint, u.length};
    return {byteCharacter(static_cast<std::uint8_t>(bytes[pos])), 1};
}

inline constexpr std::uint8_t kBell = 7, kBackspace = 8, kLineFeed = 10, kCarriageReturn = 13;

inline bool actsInText(std::uint8_t b) {
    return b == kBell || b == kBackspace || b == kLineFeed || b == kCarriageReturn;
}

// Calls glyph(character) for each glyph and control(byte) for each byte that acts; the
// first dataLength bytes are data of the given kind.
template <class OnGlyph, class OnControl>
void forEachShown(std::string_view bytes, std::size_t dataLength, Encoding encoding, OnGlyph glyph,
                  OnControl control) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[pos]);
        if (pos >= dataLength && actsInText(b)) {
            control(b);
            ++pos;
            continue;
        }
        const Glyph g = pos < dataLength && encoding == Encoding::CodePage852
                            ? Glyph{byteCharacter(b), 1}
                            : glyphAt(bytes, pos);
        glyph(g.character);
        pos += g.length;
    }
}

// What stream mode writes for one write.
inline std::string streamText(std::string_view bytes, std::size_t dataLength = 0,
                              Encoding encoding = Encoding::Utf8) {
    std::string out;
    forEachShown(
        bytes, dataLength, encoding, [&](char32_t c) { appendUtf8(out, c); },
        [&](std::uint8_t b) {
            if (b == kLineFeed) out += '\n';
        });
    return out;
}
inline std::string streamData(std::string_view bytes, Encoding encoding) {
    return streamText(bytes, bytes.size(), encoding);
}

// Cells a text takes when written (controls take none).
inline int cellCount(std::string_view bytes) {
    int n = 0;
    forEachShown(
        bytes, 0, Encoding::Utf8, [&](char32_t) { ++n; }, [](std::uint8_t) {});
    return n;
}

// A window of cells with a cursor, 1-based; without cells (keepsCells false) only the
// cursor and the scrolls are kept, as for stream mode.
class Window {
  public:
    struct Cell {
        char32_t character = U' ';
        std::uint8_t attribute = 7;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    Window(int width, int height, bool keepsCells = true)
        : width_(width), height_(height), keepsCells_(keepsCells) {
        if (keepsCells_)
            rows_.assign(static_cast<std::size_t>(height),
                         std::vector<Cell>(static_cast<std::size_t>(width)));
    }

    int width() const { return width_; }
    int height() const { return height_; }
    int x() const { return x_; }
    int y() const { return y_; }
    std::uint8_t attribute() const { return attribute_; }
    std::uint64_t scrolls() const { return scrolls_; }
    const Cell& at(int x, int y) const {
        return rows_[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)];
    }

    void setColor(std::uint8_t c) {
        attribute_ = static_cast<std::uint8_t>((c & 143) | (attribute_ & 112));
    }
    void clear() {
        for (auto& row : rows_) std::fill(row.begin(), row.end(), Cell{U' ', attribute_});
        x_ = y_ = 1;
    }
    void move(int x, int y) {
        if (x < 1 || x > width_ || y < 1 || y > height_) return;
        x_ = x;
        y_ = y;
    }
    void write(std::string_view bytes, std::size_t dataLength = 0,
               Encoding encoding = Encoding::Utf8) {
        forEachShown(
            bytes, dataLength, encoding, [&](char32_t c) { draw(c); },
            [&](std::uint8_t b) {
                if (b == kLineFeed) lineFeed();
                if (b == kCarriageReturn) x_ = 1;
                if (b == kBackspace && x_ > 1) --x_;
            });
    }
    void writeData(std::string_view bytes, Encoding encoding) {
        write(bytes, bytes.size(), encoding);
    }
    void endLine() { write("\r\n"); }

  private:
    void draw(char32_t c) {
        if (keepsCells_)
            rows_[static_cast<std::size_t>(y_ - 1)][static_cast<std::size_t>(x_ - 1)] = {
                c, attribute_};
        if (++x_ > width_) {
            x_ = 1;
            lineFeed();
        }
    }
    void lineFeed() {
        if (y_ < height_) {
            ++y_;
            return;
        }
        ++scrolls_;
        if (!keepsCells_) return;
        rows_.pop_front();
        rows_.emplace_back(static_cast<std::size_t>(width_), Cell{U' ', attribute_});
    }

    int width_, height_;
    bool keepsCells_;
    int x_ = 1, y_ = 1;
    std::uint8_t attribute_ = 7;
    std::uint64_t scrolls_ = 0;
    std::deque<std::vector<Cell>> rows_;
};

} // namespace oracle
