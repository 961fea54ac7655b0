// The Win32 backend against a model of the Windows console: a screen buffer larger than
// its window, which records every call the backend must never make (a write past a row's
// end or outside the window, a control character). After every step the window must show
// what the screen model holds and the buffer around it must be untouched.
#include "console/src/win32_backend.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/src/display.h"
#include "console/src/screen.h"
#include "support/keys_in_tests.h"

namespace {

using console::ConsoleKeyEvent;
using console::ConsoleWindow;

constexpr char32_t kOutside = U'#'; // the buffer's cells around the window
constexpr std::uint8_t kOutsideAttribute = 0x5A;

class ModelConsole : public console::Win32Console {
  public:
    struct Cell {
        char32_t character = kOutside;
        std::uint8_t attribute = kOutsideAttribute;
    };

    ModelConsole(int bufferWidth, int bufferHeight, ConsoleWindow w)
        : width(bufferWidth), height(bufferHeight), window(w),
          cells(static_cast<std::size_t>(bufferWidth * bufferHeight)) {}

    bool writeText(std::u16string_view text) override {
        if (!allowed(true)) return false;
        ++writes;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            }
            if (c < 0x20 || c == 0x7F) fault("a control character was written");
            // Wrap at the end of a row is off: the cursor stays in the last column.
            if (pastEnd) fault("a write went past the end of a row");
            if (!inWindow(cursorX, cursorY)) fault("a write outside the window");
            at(cursorX, cursorY) = {c, attribute};
            if (cursorX + 1 < width)
                ++cursorX;
            else
                pastEnd = true;
        }
        return true;
    }
    bool setAttribute(std::uint8_t a) override {
        if (!allowed()) return false;
        attribute = a;
        return true;
    }
    bool setCursor(int column, int row) override {
        if (!allowed() || refuseMoves) return false;
        if (column < 0 || column >= width || row < 0 || row >= height) return false;
        if (!inWindow(column, row)) fault("the cursor was put outside the window");
        ++moves;
        cursorX = column;
        cursorY = row;
        pastEnd = false;
        return true;
    }
    bool fillBlanks(int column, int row, int count, std::uint8_t a) override {
        if (!allowed()) return false;
        for (int i = 0; i < count; ++i) {
            if (!inWindow(column + i, row)) fault("a fill outside the window");
            at(column + i, row) = {U' ', a};
        }
        return true;
    }
    bool scrollUp(const ConsoleWindow& w, std::uint8_t a) override {
        if (!allowed()) return false;
        if (w.left != window.left || w.top != window.top || w.width != window.width ||
            w.height != window.height)
            fault("a scroll of another area than the window");
        for (int row = w.top; row < w.top + w.height - 1; ++row)
            for (int column = w.left; column < w.left + w.width; ++column)
                at(column, row) = at(column, row + 1);
        for (int column = w.left; column < w.left + w.width; ++column)
            at(column, w.top + w.height - 1) = {U' ', a};
        return true;
    }
    bool readKeyEvents(std::vector<ConsoleKeyEvent>& events) override {
        if (onRead) onRead();
        if (input.empty()) {
            if (inputGone) return false;
            throw std::runtime_error("the backend waits for a key but none is scripted");
        }
        events.push_back(input.front());
        input.erase(input.begin());
        return true;
    }

    bool inWindow(int column, int row) const {
        return column >= window.left && column < window.left + window.width && row >= window.top &&
               row < window.top + window.height;
    }
    Cell& at(int column, int row) { return cells[static_cast<std::size_t>(row * width + column)]; }
    const Cell& at(int column, int row) const {
        return cells[static_cast<std::size_t>(row * width + column)];
    }
    void fault(const std::string& what) { faults.push_back(what); }
    bool allowed(bool isWrite = false) {
        ++calls;
        if (refusedWrites > 0) ++callsAfterRefusedWrite;
        if (refuseFrom >= 0 && calls > refuseFrom) {
            if (isWrite) ++refusedWrites;
            return false;
        }
        return true;
    }

    const int width;
    const int height;
    const ConsoleWindow window;
    std::vector<Cell> cells;
    int cursorX = 0;
    int cursorY = 0;
    bool pastEnd = false;
    std::uint8_t attribute = 7;
    std::vector<std::string> faults;
    int writes = 0;
    int moves = 0;
    int calls = 0;
    int refuseFrom = -1; // calls after this many are refused
    int refusedWrites = 0;
    int callsAfterRefusedWrite = 0;
    bool refuseMoves = false;
    std::vector<ConsoleKeyEvent> input;
    bool inputGone = false;
    std::function<void()> onRead;
};

// A window of 9 by 5 in a buffer of 16 by 10, away from its edges.
constexpr ConsoleWindow kWindow{3, 2, 9, 5};

// The backend installed over a model console, with the screen model it must follow.
struct Fixture {
    Fixture(ConsoleWindow w = kWindow, int bufferWidth = 16, int bufferHeight = 10) {
        auto owned = std::make_unique<ModelConsole>(bufferWidth, bufferHeight, w);
        con = owned.get();
        backend = std::make_unique<console::Win32Backend>(std::move(owned), w);
        installed = std::make_unique<console::InstalledBackend>(*backend);
        expected = console::makeScreen(w.width, w.height, true);
    }

    // The same step on the backend and on the model.
    void write(std::string_view bytes, std::size_t dataLength = 0,
               console::DataEncoding encoding = console::DataEncoding::Utf8) {
        console::writeWithData(bytes, dataLength, encoding);
        console::applyBytes(expected, bytes, dataLength, encoding);
    }
    void color(std::uint8_t c) {
        console::setTextColor(c);
        console::setAttributeFromColor(expected, c);
    }
    void move(int x, int y) {
        console::moveCursor(x, y);
        console::placeCursor(expected, x, y);
    }
    void clear() {
        console::clearScreen();
        console::clearWindow(expected);
    }

    // After a flush: every cell of the window as the model has it, the cursor where the
    // model has it, nothing around the window touched, no fault.
    void expectSame(const std::string& step) {
        console::flush();
        const ConsoleWindow& w = con->window;
        for (int row = 0; row < con->height; ++row) {
            for (int column = 0; column < con->width; ++column) {
                const ModelConsole::Cell& got = con->at(column, row);
                if (!con->inWindow(column, row)) {
                    ASSERT_TRUE(got.character == kOutside && got.attribute == kOutsideAttribute)
                        << step << ": the buffer outside the window changed at " << column << ","
                        << row;
                    continue;
                }
                const console::Cell& want =
                    console::cellAt(expected, column - w.left + 1, row - w.top + 1);
                ASSERT_EQ(static_cast<std::uint32_t>(got.character),
                          static_cast<std::uint32_t>(want.character))
                    << step << ": character at window cell " << column - w.left + 1 << ","
                    << row - w.top + 1;
                ASSERT_EQ(int(got.attribute), int(want.attribute))
                    << step << ": attribute at window cell " << column - w.left + 1 << ","
                    << row - w.top + 1;
            }
        }
        EXPECT_EQ(con->cursorX, w.left + expected.x - 1) << step;
        EXPECT_EQ(con->cursorY, w.top + expected.y - 1) << step;
        EXPECT_EQ(console::cursorColumn(), expected.x) << step;
        EXPECT_EQ(console::cursorRow(), expected.y) << step;
        EXPECT_TRUE(con->faults.empty()) << step << ": " << con->faults.front();
    }

    ModelConsole* con = nullptr;
    std::unique_ptr<console::Win32Backend> backend;
    std::unique_ptr<console::InstalledBackend> installed;
    console::Screen expected;
};

struct Steps {
    const char* name;
    std::function<void(Fixture&)> run;
    friend void PrintTo(const Steps& s, std::ostream* os) { *os << s.name; }
};

class DrawnAsModelled : public testing::TestWithParam<Steps> {};

TEST_P(DrawnAsModelled, WindowCursorAndSurroundings) {
    Fixture f;
    f.color(15);
    f.clear();
    GetParam().run(f);
    f.expectSame(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnAsModelled,
    testing::Values(Steps{"RowFilledToTheLastColumnWrapsAtOnce",
                          [](Fixture& f) {
                              f.write("abcdefghi");
                              f.write("j");
                          }},
                    Steps{"BottomRightCellScrollsTheWindow",
                          [](Fixture& f) {
                              f.move(1, 5);
                              f.write("123456789");
                          }},
                    Steps{"LineFeedsAtTheBottomScrollInTheCurrentColours",
                          [](Fixture& f) {
                              for (int i = 0; i < 7; ++i) {
                                  f.color(static_cast<std::uint8_t>(9 + i));
                                  f.write("L" + std::to_string(i) + "\r\n");
                              }
                          }},
                    Steps{"CarriageReturnAndBackspaceOverwrite",
                          [](Fixture& f) { f.write("abcdef\rXY\b\bZ\b\b\b!"); }},
                    Steps{"ColoursChangeMidRow",
                          [](Fixture& f) {
                              f.write("ab");
                              f.color(14);
                              f.write("cd");
                              f.color(0x8C); // bit 7 is the console's bright background
                              f.write("e");
                          }},
                    Steps{"MovesOutsideTheWindowDoNothing",
                          [](Fixture& f) {
                              f.write("ab");
                              f.move(10, 1);
                              f.move(1, 6);
                              f.move(0, 0);
                              f.write("c");
                              f.move(9, 5);
                              f.write("z");
                          }},
                    Steps{"DataControlsAreGlyphsAndUtf8IsOneCell",
                          [](Fixture& f) {
                              f.write("\r\n\a\bGy\xC5\x91r \xA0", 6);
                              f.write("\xF0\x9F\x98\x80 \xE2\x82\xAC \xC3");
                          }},
                    Steps{"CodePage852DataIsOneCellPerByte",
                          [](Fixture& f) {
                              f.write("T\xD6\x81r\r\xC5\x91 \xC5\x91", 7,
                                      console::DataEncoding::CodePage852);
                          }},
                    Steps{"ClearBlanksInTheCurrentColours",
                          [](Fixture& f) {
                              f.write("some text\r\nmore");
                              f.color(0x1E);
                              f.clear();
                              f.write("x");
                          }}),
    [](const testing::TestParamInfo<Steps>& param) { return std::string(param.param.name); });

// Random steps in a small window: wraps, scrolls, moves and colour changes everywhere.
TEST(Win32Backend, RandomStepsKeepTheConsoleEqualToTheModel) {
    Fixture f;
    f.clear(); // what the console showed before is no part of the model
    const std::vector<std::string> alphabet = {"a",
                                               "Z",
                                               " ",
                                               "\r",
                                               "\n",
                                               "\r\n",
                                               "\b",
                                               "\a",
                                               "\x01",
                                               "\x7F",
                                               "\xA0",
                                               "\x8B",
                                               "\xFB",
                                               "\xC3\xA1",
                                               "\xC5\x91",
                                               "\xE2\x82\xAC",
                                               "\xF0\x9F\x98\x80",
                                               "\xC3",
                                               "\xE2\x82",
                                               "0123"};
    std::uint32_t seed = 2024;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 6000; ++step) {
        switch (next(10)) {
        case 0:
            f.color(static_cast<std::uint8_t>(next(256)));
            break;
        case 1:
            f.move(static_cast<int>(next(12)) - 1, static_cast<int>(next(8)) - 1);
            break;
        case 2:
            if (next(8) == 0) f.clear();
            break;
        default: {
            std::string bytes;
            const std::uint32_t pieces = 1 + next(12);
            for (std::uint32_t i = 0; i < pieces; ++i)
                bytes += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
            const std::size_t data =
                next(3) == 0 ? next(static_cast<std::uint32_t>(bytes.size()) + 1) : 0;
            f.write(bytes, data,
                    next(2) == 0 ? console::DataEncoding::Utf8
                                 : console::DataEncoding::CodePage852);
        }
        }
        // Compared now and then only: a comparison writes the buffer out, and what waits
        // in it when the colour changes or the cursor moves is part of the test.
        if (next(6) != 0) continue;
        f.expectSame("step " + std::to_string(step));
        if (testing::Test::HasFatalFailure() || testing::Test::HasNonfatalFailure()) return;
    }
}

// A window at the buffer's top left, as wide as the buffer (Windows Terminal's case):
// the scroll happens in the window, and nothing lands outside the buffer.
TEST(Win32Backend, WindowAtTheBufferCorner) {
    Fixture f({0, 0, 6, 3}, 6, 3);
    f.color(15);
    f.clear();
    for (int i = 0; i < 5; ++i) f.write("row" + std::to_string(i) + "\r\n");
    f.write("abcdefgh");
    f.expectSame("corner");
}

using support::down;
using support::up;
ConsoleKeyEvent letter(char c) {
    return down(static_cast<std::uint16_t>(std::toupper(c)), 0x1E, static_cast<char16_t>(c));
}
const ConsoleKeyEvent kEnter = down(0x0D, 0x1C, u'\r');
const ConsoleKeyEvent kLeft = down(0x25, 0x4B, 0);
const ConsoleKeyEvent kHome = down(0x24, 0x47, 0);
const ConsoleKeyEvent kEnd = down(0x23, 0x4F, 0);
const ConsoleKeyEvent kF1 = down(0x70, 0x3B, 0);
const ConsoleKeyEvent kAltX = down(0x58, 0x2D, u'x', ConsoleKeyEvent::kLeftAltPressed);

// A row of the console's window as UTF-8, trailing blanks trimmed.
std::string windowRow(const Fixture& f, int y) {
    std::string row;
    for (int x = 0; x < f.con->window.width; ++x)
        console::appendUtf8(row,
                            f.con->at(f.con->window.left + x, f.con->window.top + y - 1).character);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

TEST(Win32Backend, LineInputFromKeyEvents) {
    Fixture f({0, 0, 40, 5}, 40, 5);
    f.clear();
    // Typed in the line: a, b, Left, X over b, Home, Y over a, End, c; the releases, Shift
    // alone and an accented letter (UTF-16 in, UTF-8 out) on the way.
    f.con->input = {letter('a'),
                    up(letter('a')),
                    letter('b'),
                    kLeft,
                    letter('X'),
                    kHome,
                    down(0x10, 0x2A, 0, ConsoleKeyEvent::kShiftPressed),
                    letter('Y'),
                    kEnd,
                    down(0, 0, u'\u0151'),
                    kEnter};
    console::write("N\xA0v:"); // code page 852: a-acute
    EXPECT_EQ(console::readLine(), "YX\xC5\x91");
    EXPECT_EQ(windowRow(f, 1), "Náv:YXő");
    console::flush(); // the move to the next row waits for output or a read
    EXPECT_EQ(f.con->cursorX, 0);
    EXPECT_EQ(f.con->cursorY, 1);
    EXPECT_TRUE(f.con->faults.empty());
}

TEST(Win32Backend, KeyWaitsGiveTheBiosCodesAfterZero) {
    Fixture f;
    f.con->input = {kF1, up(kF1), kAltX, letter('i'), kEnter};
    EXPECT_EQ(console::waitKey(), 0);
    EXPECT_EQ(console::waitKey(), console::pc::kF1);
    EXPECT_EQ(console::waitKey(), 0);
    EXPECT_EQ(console::waitKey(), console::pc::kAltX);
    EXPECT_EQ(console::waitKey(), 'i');
    EXPECT_EQ(console::waitKey(), 13);
}

TEST(Win32Backend, OutputAndCursorAreOnTheConsoleBeforeAKeyIsRead) {
    Fixture f({0, 0, 30, 4}, 30, 4);
    f.clear();
    std::string shown;
    int column = -1;
    f.con->onRead = [&] {
        shown = windowRow(f, 2);
        column = f.con->cursorX;
    };
    f.con->input = {letter('i')};
    console::write("\r\nVan m\x82g? (I/.)");
    EXPECT_EQ(console::waitKey(), 'i');
    EXPECT_EQ(shown, "Van még? (I/.)");
    EXPECT_EQ(column, 14);
}

TEST(Win32Backend, InputGoneEndsEveryWait) {
    // Nothing half typed is acted on: a key wait, line input and typed records all end.
    Fixture f;
    f.con->inputGone = true;
    EXPECT_THROW(console::waitKey(), console::TerminalGone);
    EXPECT_THROW(console::readLine(), console::TerminalGone);
    std::string chunk;
    EXPECT_THROW(console::readStandardInput(chunk), console::TerminalGone);
    EXPECT_EQ(chunk, "");
}

// A console that refused a write is gone: nothing more is asked of it.
TEST(Win32Backend, NoCallsAfterARefusedWrite) {
    Fixture f;
    f.clear();
    f.write("abc");
    f.expectSame("before");
    f.con->refuseFrom = f.con->calls;
    // The first refused write ends the run (OutputFailed); whatever comes after asks
    // nothing of the console.
    EXPECT_THROW(
        {
            f.write("more\r\n");
            f.color(12);
            f.write("and more");
            f.clear();
            console::flush();
        },
        console::OutputFailed);
    f.write("after the end");
    f.clear();
    console::flush();
    ASSERT_GE(f.con->refusedWrites, 1);
    EXPECT_EQ(f.con->callsAfterRefusedWrite, 0);
}

// A refused move (the window made smaller meanwhile) loses the move, not the output.
TEST(Win32Backend, ARefusedMoveLosesOnlyItself) {
    Fixture f;
    f.clear();
    f.con->refuseMoves = true;
    f.move(5, 3);
    f.write("still shown");
    console::flush();
    f.con->refuseMoves = false;
    f.write("x");
    console::flush();
    EXPECT_GE(f.con->writes, 2);
    EXPECT_EQ(f.con->at(f.con->cursorX - 1, f.con->cursorY).character, U'x');
}

// A report line goes out as one write and one cursor move for its line end, not cell by
// cell: console output is slow per call.
TEST(Win32Backend, AReportLineIsOneWrite) {
    Fixture f({0, 0, 80, 25}, 80, 25);
    f.color(15);
    f.clear();
    f.expectSame("cleared");
    const int writes = f.con->writes;
    const int moves = f.con->moves;
    for (int i = 0; i < 100; ++i)
        console::writeWithData(" Budapest: 1200 / 3400\r\n", 9, console::DataEncoding::Utf8);
    console::flush();
    EXPECT_EQ(f.con->writes - writes, 100);
    EXPECT_LE(f.con->moves - moves, 101);
}

TEST(Utf16, FromTheBufferUtf8) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"Abc ~", u"Abc ~"},
        {"\xC3\xA1\xC5\x91", u"\u00e1\u0151"},
        {"\xE2\x82\xAC\xE2\x98\xBA", u"\u20ac\u263a"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xC3", u"a\uFFFD"},                   // cut short
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // a surrogate's bytes
        {"\xA0x", u"\uFFFDx"},
    };
    for (const Case& c : cases) {
        std::u16string out = u"<";
        console::appendUtf16(c.utf8, out);
        EXPECT_EQ(out, u"<" + c.utf16) << c.utf8;
    }
}

} // namespace
