// The bytes sent to a terminal, for arbitrary text written, colours, clears, cursor
// moves and one edited line, in small windows.
//
// Input: byte 0 the window width (1..40), byte 1 its height (1..10), byte 2 the number
// of bytes typed (they feed line input), then those bytes, then operations: each a
// code byte (colour, clear, move, write n bytes as text or as data, read a line, the
// terminal taken again after a stop at a size of the next two bytes) and its arguments.
//
// The output must consist only of the sequences listed in terminal_backend.h, CR, LF and
// BS, and UTF-8 text of displayable characters (no C0 or C1 control, no DEL). Replayed
// on a small emulated terminal (VT rules, deferred wrap, the colours of SGR), it must leave
// the cursor where the model says and show, cell by cell, the characters and colours of
// the display model fed the same calls (support/oracle_display.h, apart from the console's
// own cells and byte table). Taken again at another size than the window's (once the window
// was cleared), the terminal must show the view of the window that the rule in
// terminal_backend.h describes, worked out here from the display model.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "console/src/display.h"
#include "console/src/screen.h"
#include "console/src/terminal_backend.h"
#include "memory_files.h"
#include "support/oracle_display.h"

using namespace console;

namespace {

// The terminal backend with the display model beside it, fed every call the editor makes.
class MirroredTerminal : public TerminalBackend {
  public:
    MirroredTerminal(int in, int out, int w, int h) : TerminalBackend(in, out, w, h), model(w, h) {}
    void setTextColor(std::uint8_t c) override {
        TerminalBackend::setTextColor(c);
        model.setColor(c);
    }
    void clearScreen() override {
        TerminalBackend::clearScreen();
        model.clear();
    }
    void moveCursor(int x, int y) override {
        TerminalBackend::moveCursor(x, y);
        model.move(x, y);
    }
    void write(std::string_view bytes, std::size_t dataLength,
               console::DataEncoding encoding) override {
        TerminalBackend::write(bytes, dataLength, encoding);
        model.write(bytes, dataLength,
                    encoding == DataEncoding::CodePage852 ? oracle::Encoding::CodePage852
                                                          : oracle::Encoding::Utf8);
    }
    oracle::Window model;
};

using EmulatedCell = oracle::Window::Cell;

// The PC colour (black, blue, green, cyan, red, magenta, brown, light grey) of an SGR
// colour index (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kPcColorOfSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A VT terminal reduced to what the backend may send. Its own colours at the start are
// light grey on black, the attribute the window starts with.
struct Emulator {
    int w, h;
    int x = 1, y = 1;
    bool wrapPending = false;
    std::uint8_t attribute = 7; // of the last SGR, as a PC attribute
    std::vector<EmulatedCell> cells;

    Emulator(int width, int height)
        : w(width), h(height), cells(static_cast<std::size_t>(width * height)) {}
    EmulatedCell& at(int cx, int cy) {
        return cells[static_cast<std::size_t>((cy - 1) * w + cx - 1)];
    }
    // A row scrolled in is blank in the terminal's own colours: the backend blanks it in the
    // window's.
    void lineFeed() {
        wrapPending = false;
        if (y < h) {
            ++y;
            return;
        }
        cells.erase(cells.begin(), cells.begin() + w);
        cells.insert(cells.end(), static_cast<std::size_t>(w), EmulatedCell{});
    }
    void print(char32_t c) {
        if (wrapPending) {
            x = 1;
            lineFeed();
        }
        at(x, y) = {c, attribute};
        if (x < w)
            ++x;
        else
            wrapPending = true;
    }
    void setColors(int foreground, int background) {
        const int fg = kPcColorOfSgr[foreground % 10] + (foreground >= 90 ? 8 : 0);
        const int bg = kPcColorOfSgr[background % 10] + (background >= 100 ? 8 : 0);
        attribute = static_cast<std::uint8_t>(fg | (bg & 7) << 4 | (bg & 8) << 4);
    }
};

int number(const std::string& s, std::size_t& i) {
    FUZZ_REQUIRE(i < s.size() && s[i] >= '0' && s[i] <= '9');
    int n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        n = n * 10 + (s[i++] - '0');
        FUZZ_REQUIRE(n < 1000);
    }
    return n;
}

void expect(const std::string& s, std::size_t& i, char c) {
    FUZZ_REQUIRE(i < s.size() && s[i] == c);
    ++i;
}

// Parses one escape sequence at s[i] (ESC) and applies it.
void sequence(const std::string& s, std::size_t& i, Emulator& t) {
    expect(s, i, '\x1b');
    expect(s, i, '[');
    FUZZ_REQUIRE(i < s.size());
    if (s[i] == 'H') { // home, always followed by the clear
        ++i;
        FUZZ_REQUIRE(s.compare(i, 4, "\x1b[2J") == 0);
        i += 4;
        t.x = t.y = 1;
        t.wrapPending = false;
        std::fill(t.cells.begin(), t.cells.end(), EmulatedCell{U' ', t.attribute});
        return;
    }
    const int first = number(s, i);
    FUZZ_REQUIRE(i < s.size());
    if (s[i] == 'K') { // erase the row
        FUZZ_REQUIRE(first == 2);
        ++i;
        for (int cx = 1; cx <= t.w; ++cx) t.at(cx, t.y) = {U' ', t.attribute};
        return;
    }
    expect(s, i, ';');
    const int second = number(s, i);
    FUZZ_REQUIRE(i < s.size());
    if (s[i] == 'H') { // cursor position: row ; column
        ++i;
        FUZZ_REQUIRE(first >= 1 && first <= t.h && second >= 1 && second <= t.w);
        t.y = first;
        t.x = second;
        t.wrapPending = false;
        return;
    }
    expect(s, i, ';');
    const int third = number(s, i);
    expect(s, i, 'm');
    FUZZ_REQUIRE(first == 0);
    FUZZ_REQUIRE((second >= 30 && second <= 37) || (second >= 90 && second <= 97));
    FUZZ_REQUIRE((third >= 40 && third <= 47) || (third >= 100 && third <= 107));
    t.setColors(second, third);
}

// Decodes one UTF-8 character at s[i]; only shortest forms are accepted.
char32_t utf8(const std::string& s, std::size_t& i) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    FUZZ_REQUIRE(n != 0 && i + n <= s.size());
    char32_t cp = b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        FUZZ_REQUIRE((b & 0xC0) == 0x80);
        cp = (cp << 6) | (b & 0x3F);
    }
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    FUZZ_REQUIRE(cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
    i += n;
    return cp;
}

void replay(const std::string& s, Emulator& t) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        if (b == 0x1b) {
            sequence(s, i, t);
        } else if (b == '\r') {
            t.x = 1;
            t.wrapPending = false;
            ++i;
        } else if (b == '\n') {
            t.lineFeed();
            ++i;
        } else if (b == '\b') {
            if (t.x > 1 && !t.wrapPending) --t.x;
            t.wrapPending = false;
            ++i;
        } else if (b < 0x80) {
            FUZZ_REQUIRE(b >= 0x20 && b != 0x7F); // no other C0 control, no DEL
            t.print(b);
            ++i;
        } else {
            const char32_t cp = utf8(s, i);
            FUZZ_REQUIRE(cp >= 0xA0); // no C1 control
            FUZZ_REQUIRE(isDisplayable(cp));
            t.print(cp);
        }
    }
}

// A window larger than the terminal, as the terminal must show it: each row up to its last
// cell that shows something (a blank on black shows nothing; the cursor's row at least to
// the cursor) in pieces of the terminal's width, the last padded in the colours of the
// row's last cell; as many pieces as the terminal has rows, ending with the last that holds
// something or the cursor, or starting with the cursor's when that is further up.
struct View {
    int width = 0, height = 0;
    int x = 1, y = 1;
    std::vector<EmulatedCell> cells;
};

View viewOf(const oracle::Window& m, int columns, int rows) {
    View v;
    v.width = std::min(columns, m.width());
    struct Piece {
        int y, firstX;
    };
    std::vector<Piece> pieces;
    int cursorPiece = 0, lastShowing = 0;
    for (int y = 1; y <= m.height(); ++y) {
        int reach = 0;
        for (int x = 1; x <= m.width(); ++x) {
            const EmulatedCell& c = m.at(x, y);
            if (c.character != U' ' || (c.attribute & 0xF0) != 0) reach = x;
        }
        if (y == m.y()) reach = std::max(reach, m.x());
        const int count = std::max(1, (reach + v.width - 1) / v.width);
        if (y == m.y()) cursorPiece = static_cast<int>(pieces.size()) + (m.x() - 1) / v.width;
        for (int k = 0; k < count; ++k) pieces.push_back({y, 1 + k * v.width});
        if (reach > 0) lastShowing = static_cast<int>(pieces.size()) - 1;
    }
    v.height = std::min(rows, static_cast<int>(pieces.size()));
    const int top = std::min(std::max(lastShowing - v.height + 1, 0), cursorPiece);
    for (int r = 0; r < v.height; ++r) {
        const Piece& p = pieces[static_cast<std::size_t>(top + r)];
        for (int k = 0; k < v.width; ++k) {
            const int x = p.firstX + k;
            v.cells.push_back(x <= m.width() ? m.at(x, p.y)
                                             : EmulatedCell{U' ', m.at(m.width(), p.y).attribute});
        }
    }
    v.x = (m.x() - 1) % v.width + 1;
    v.y = cursorPiece - top + 1;
    return v;
}

// The emulated terminal made this size: what it showed stays at the top left.
void resize(Emulator& t, int columns, int rows) {
    Emulator resized(columns, rows);
    for (int y = 1; y <= std::min(rows, t.h); ++y)
        for (int x = 1; x <= std::min(columns, t.w); ++x) resized.at(x, y) = t.at(x, y);
    resized.attribute = t.attribute;
    resized.x = std::min(t.x, columns);
    resized.y = std::min(t.y, rows);
    t = resized;
}

// Where the output stood when the terminal was taken again, and its size then.
struct TakenAgain {
    std::size_t outputBytes;
    int columns, rows;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int w = 1 + data[0] % 40;
    const int h = 1 + data[1] % 10;
    std::size_t i = 3;
    const std::size_t typedLength = std::min<std::size_t>(data[2], size - i);

    static const int out = memfd_create("fuzz-terminal", 0);
    FUZZ_REQUIRE(out >= 0 && ftruncate(out, 0) == 0 && lseek(out, 0, SEEK_SET) == 0);
    int keys[2];
    FUZZ_REQUIRE(pipe(keys) == 0); // at most 255 bytes: they fit the pipe at once
    FUZZ_REQUIRE(::write(keys[1], data + i, typedLength) == static_cast<ssize_t>(typedLength));
    close(keys[1]);
    i += typedLength;

    std::vector<TakenAgain> takes;
    bool cleared = false;
    oracle::Window model(w, h);
    {
        MirroredTerminal term(keys[0], out, w, h);
        while (i < size) {
            const std::uint8_t op = data[i++];
            const std::size_t left = size - i;
            switch (op % 6) {
            case 0:
                if (left >= 1) term.setTextColor(data[i++]);
                break;
            case 1:
                term.clearScreen();
                cleared = true;
                break;
            case 2:
                if (left >= 2) {
                    term.moveCursor(data[i] % (w + 2), data[i + 1] % (h + 2));
                    i += 2;
                }
                break;
            case 5:
                try {
                    term.readLine();
                } catch (const console::TerminalGone&) {
                    i = size; // the typed keys ran out: the program ends here
                }
                break;
            case 3:
                // Code 3 itself (a write of no bytes otherwise): taken again after a stop,
                // the terminal of the window's size while that was never cleared.
                if (op == 3 && left >= 2) {
                    int columns = 1 + data[i] % (w + 8);
                    int rows = 1 + data[i + 1] % (h + 4);
                    if (!cleared) {
                        columns = w;
                        rows = h;
                    }
                    i += 2;
                    term.flush();
                    takes.push_back(
                        {static_cast<std::size_t>(lseek(out, 0, SEEK_CUR)), columns, rows});
                    term.takenAgain(columns, rows);
                    break;
                }
                [[fallthrough]];
            default: {
                // Code 4 writes the bytes as data from a file: of a code page 852 file
                // when there is an odd number of them, else of a UTF-8 file.
                const std::size_t n = std::min<std::size_t>(op / 6, left);
                term.write(std::string_view(reinterpret_cast<const char*>(data + i), n),
                           op % 6 == 4 ? n : 0,
                           n % 2 == 1 ? DataEncoding::CodePage852 : DataEncoding::Utf8);
                i += n;
            }
            }
        }
        term.flush();
        FUZZ_REQUIRE(term.screen.x == term.model.x() && term.screen.y == term.model.y());
        model = term.model;
    }
    close(keys[0]);

    // The output replayed at the terminal's sizes, each piece as it was sent.
    const std::string sent = fileContents(out);
    Emulator t(w, h);
    std::size_t from = 0;
    for (const TakenAgain& take : takes) {
        replay(sent.substr(from, take.outputBytes - from), t);
        resize(t, take.columns, take.rows);
        from = take.outputBytes;
    }
    replay(sent.substr(from), t);
    // A deferred wrap leaves the emulated cursor on the last column; the backend always
    // resolves it at once, so none may be left.
    FUZZ_REQUIRE(!t.wrapPending);

    // The window, or the view of it when the terminal is smaller.
    View v;
    if (!takes.empty() && (takes.back().columns != w || takes.back().rows != h)) {
        v = viewOf(model, takes.back().columns, takes.back().rows);
    } else {
        v.width = w;
        v.height = h;
        v.x = model.x();
        v.y = model.y();
        for (int cy = 1; cy <= h; ++cy)
            for (int cx = 1; cx <= w; ++cx) v.cells.push_back(model.at(cx, cy));
    }
    FUZZ_REQUIRE(t.x == v.x && t.y == v.y);
    for (int cy = 1; cy <= v.height; ++cy)
        for (int cx = 1; cx <= v.width; ++cx)
            FUZZ_REQUIRE(t.at(cx, cy) ==
                         v.cells[static_cast<std::size_t>((cy - 1) * v.width + cx - 1)]);
    return 0;
}
