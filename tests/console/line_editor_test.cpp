// Line input on the memory console: key scripts in, the line and the screen out.
#include <gtest/gtest.h>
#include <ostream>

#include "console/console.h"
#include "console/keys.h"
#include "support/memory_console.h"

namespace {

using console::extendedKey;
using console::MemoryConsole;

// What a terminal sends for the cursor keys.
constexpr const char* kLeft = "\x1b[D";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kEnd = "\x1b[F";

// One case of the table. The name also becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct Script {
    const char* name;
    // Where a chunk ends matters: "\x1b" alone is the Escape key, but followed by more bytes in
    // the same chunk it may start a cursor key or an Alt key.
    std::vector<std::string> chunks; // raw terminal bytes, one chunk each
    std::string line;                // handed over
    // Kept apart from `line` because stored bytes and drawn characters differ: a tab is stored as
    // it came and drawn as ○.
    std::string shown;               // the row after the prompt "> "
    // GoogleTest finds this by argument lookup and prints the name instead of dumping the object's
    // bytes.
    friend void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }
};

class LineScripts : public testing::TestWithParam<Script> {};

TEST_P(LineScripts, GiveTheLineAndTheScreen) {
    const Script& s = GetParam();
    MemoryConsole c;
    console::write("> ");
    for (const std::string& chunk : s.chunks) c.typeBytes(chunk);
    // The whole script, Enter included, is queued before readLine starts. Without the Enter it
    // would run out of keys and throw.
    c.typeBytes("\r");
    EXPECT_EQ(console::readLine(), s.line);
    // For an empty line the prompt loses its own space too, so the row expected is ">".
    std::string expected = "> " + s.shown;
    while (!expected.empty() && expected.back() == ' ') expected.pop_back(); // rows are trimmed
    EXPECT_EQ(c.row(1), expected);
    EXPECT_EQ(c.cursorX(), 1);
    EXPECT_EQ(c.cursorY(), 2);
    // Enter must be the last key taken, with nothing left for a later read.
    EXPECT_FALSE(c.hasInput());
}

// Typing replaces the character at the edit position and inserts nothing: after "abcd" and two
// Lefts the position is on c, so X gives "abXd". One character may take several bytes and several
// cells. In WideReplacementShiftsTheRest a four-byte character drawn in four cells replaces a, so
// "bc" moves from column 4 to column 7; the next case pulls it back.
INSTANTIATE_TEST_SUITE_P(
    Table, LineScripts,
    testing::Values(
        Script{"Plain", {"abc"}, "abc", "abc"}, Script{"Empty", {}, "", ""},
        Script{"TypingInTheMiddleOverwrites", {"abcd", kLeft, kLeft, "X"}, "abXd", "abXd"},
        Script{"HomeThenType", {"abc", kHome, "XY"}, "XYc", "XYc"},
        Script{"EndReturnsToTheEnd", {"abc", kHome, kEnd, "d"}, "abcd", "abcd"},
        Script{"LeftStopsAtStart", {"ab", kLeft, kLeft, kLeft, "X"}, "Xb", "Xb"},
        Script{"RightStopsAtEnd", {"ab", kHome, kRight, kRight, kRight, "c"}, "abc", "abc"},
        Script{"BackspaceAtEndErases", {"abc", "\x7f"}, "ab", "ab"},
        Script{"CtrlHIsBackspace", {"abc\x08\x08"}, "a", "a"},
        Script{"CtrlSIsBackspace", {"abc\x13"}, "ab", "ab"},
        Script{"BackspaceInTheMiddleDoesNothing", {"abc", kLeft, "\x7f"}, "abc", "abc"},
        Script{"BackspaceOnEmptyLine", {"\x7f\x7f", "a"}, "a", "a"},
        Script{"EscapeErasesTheLine", {"abc", "\x1b", "de"}, "de", "de"},
        Script{"EscapeFromTheMiddle", {"abcdef", kLeft, kLeft, "\x1b", "x"}, "x", "x"},
        Script{"CtrlYErasesTheLine", {"abc\x19"}, "", ""},
        Script{"CtrlZIgnored",
               {"a\x1a"
                "b"},
               "ab",
               "ab"},
        Script{
            "KeysWithoutCharacterIgnored", {"a", "\x1bOP", "\x1b[5~", "\x1b[A", "b"}, "ab", "ab"},
        Script{"TabAndControlsAreCharacters", {"a\tb\x01\x1c"}, "a\tb\x01\x1c", "a○b☺∟"},
        Script{"EnterInTheMiddleHandsOverAll", {"abc", kHome}, "abc", "abc"},
        Script{
            "Utf8IsOneCharacter", {"\xC5\x91", "x", kLeft, kLeft, "\xC3\xA1"}, "\xC3\xA1x", "áx"},
        Script{"Utf8RemovedWhole", {"a\xC5\x91", "\x7f"}, "a", "a"},
        Script{"CodePage852BytesStoredAsTyped", {"\xA0rv\xA1z"}, "\xA0rv\xA1z", "árvíz"},
        Script{"WideReplacementShiftsTheRest",
               {"abc", kHome, "\xF0\x9F\x98\x80"},
               "\xF0\x9F\x98\x80"
               "bc",
               "\u00ADčśÇbc"}, // four code page 852 cells
        Script{"NarrowReplacementPullsTheRestBack",
               {"\xF0\x9F\x98\x80"
                "bc",
                kHome, "x"},
               "xbc",
               "xbc"}),
    [](const testing::TestParamInfo<Script>& p) { return p.param.name; });

TEST(LineInput, AcceptsAtMost254Characters) {
    MemoryConsole c;
    c.typeBytes(std::string(300, 'a') + "\r");
    // The 46 keys over the limit are taken and dropped, otherwise the Enter behind them would
    // never be reached.
    EXPECT_EQ(console::readLine(), std::string(254, 'a'));
    EXPECT_EQ(c.row(4), std::string(14, 'a')); // 254 = 3 * 80 + 14
    EXPECT_EQ(c.row(5), "");
    // The line covers rows 1 to 4, so Enter leads to row 5.
    EXPECT_EQ(c.cursorY(), 5);
}

TEST(LineInput, LimitCountsCharactersNotBytes) {
    MemoryConsole c;
    std::string typed;
    for (int i = 0; i < 260; ++i) typed += "\xC5\x91";
    c.typeBytes(typed + "\r");
    const std::string line = console::readLine();
    // 260 characters are typed and 254 kept, which makes 508 bytes. A limit counted in bytes would
    // have stopped at 127 characters.
    EXPECT_EQ(line.size(), 254u * 2);
}

TEST(LineInput, OverwritingAtTheLimitIsAllowed) {
    MemoryConsole c;
    c.typeBytes(std::string(254, 'a') + kHome + "b" + kEnd + "c\r");
    // The b replaces the first a, so the count stays at 254 and it is accepted. The c at the end
    // would be character 255 and is dropped.
    EXPECT_EQ(console::readLine(), "b" + std::string(253, 'a'));
}

TEST(LineInput, EchoesInTheCurrentAttribute) {
    MemoryConsole c;
    console::setTextColor(14);
    c.typeBytes("ab\r");
    console::readLine();
    EXPECT_EQ(c.attributeAt(1, 1), 14);
    EXPECT_EQ(c.attributeAt(2, 1), 14);
    // Nothing is drawn behind the line, so this cell keeps the attribute it had before the colour
    // changed.
    EXPECT_EQ(c.attributeAt(3, 1), 7);
}

TEST(LineInput, KeypadEnterAndKeyValuesWork) {
    MemoryConsole c;
    // Ready keys and raw bytes share one queue and are taken in the order given: x, Home, y over
    // the x, then Enter.
    c.typeKey(console::characterKey("x"));
    c.typeKey(extendedKey(console::pc::kHome));
    c.typeKey(console::characterKey("y"));
    c.typeBytes("\x1bOM"); // keypad Enter
    EXPECT_EQ(console::readLine(), "y");
}

TEST(LineInput, EnterOnTheLastRowScrolls) {
    MemoryConsole c(20, 3);
    console::moveCursor(1, 3);
    console::write("top?");
    console::moveCursor(1, 1);
    console::write("first");
    // Back to the cell after "top?", since writing "first" left the cursor on row 1. That text is
    // only there to be scrolled away.
    console::moveCursor(5, 3);
    c.typeBytes("name\r");
    EXPECT_EQ(console::readLine(), "name");
    EXPECT_EQ(c.row(1), "");
    EXPECT_EQ(c.row(2), "top?name");
    EXPECT_EQ(c.row(3), "");
    EXPECT_EQ(c.cursorX(), 1);
    // Enter on the last row moves the contents up by one and leaves the cursor on row 3, so the
    // line just typed is now on row 2.
    EXPECT_EQ(c.cursorY(), 3);
}

TEST(LineInput, LongLineWrapsAndScrollsAndStaysEditable) {
    MemoryConsole c(10, 3);
    console::moveCursor(1, 3);
    // The prompt takes six columns, so abcd fills the row and efghijkl goes to the next. That wrap
    // scrolls once and moves the prompt from row 3 to row 2.
    console::write("name: ");
    // 12 characters from column 7 of the last row: the window scrolls.
    c.typeBytes("abcdefghijkl");
    // The start of the line has moved up with the scroll. Home must go to column 7 of row 2, not
    // to row 3 where typing began.
    c.typeBytes(kHome);
    c.typeBytes("XY");
    c.typeBytes(kEnd);
    c.typeBytes("\x7f\x7f\x7f\x7f\x7f"); // back to "XYcdefg", erasing the second row
    c.typeBytes("\r");
    EXPECT_EQ(console::readLine(), "XYcdefg");
    // Enter on the last row scrolls a second time, which brings the prompt from row 2 to row 1.
    EXPECT_EQ(c.row(1), "name: XYcd");
    EXPECT_EQ(c.row(2), "efg");
    EXPECT_EQ(c.row(3), "");
    EXPECT_EQ(c.cursorY(), 3);
}

// Home on a line that scrolled the window as it was typed: the cursor goes to the line's
// first cell, rows higher now; so does Left all the way.
TEST(LineInput, HomeAfterTheLineScrolledTheWindowGoesToItsFirstCell) {
    struct Case {
        std::size_t typed; // characters after "name: " on the last of 3 rows of 10
        int scrolls;       // how often that scrolled the window
        std::string moves; // to the line's start
    };
    std::string allLeft;
    for (int i = 0; i < 12; ++i) allLeft += kLeft;
    for (const Case& c : {Case{12, 1, kHome}, Case{22, 2, kHome}, Case{12, 1, allLeft}}) {
        SCOPED_TRACE(std::to_string(c.typed) + " characters, " +
                     (c.moves == kHome ? "Home" : "Left"));
        MemoryConsole con(10, 3);
        console::moveCursor(1, 3);
        console::write("name: ");
        con.typeBytes(std::string("abcdefghijklmnopqrstuvwxyz").substr(0, c.typed));
        con.typeBytes(c.moves);
        EXPECT_THROW(console::readLine(), console::NoMoreInput); // stopped at the edit position
        EXPECT_EQ(con.cursorX(), 7);
        EXPECT_EQ(con.cursorY(), 3 - c.scrolls);
    }
}

// A line that filled the window scrolled its start off; erased, it starts again at the
// window's first cell, where the next characters are drawn and edited.
TEST(LineInput, LineErasedAfterItsStartScrolledOffStartsAtTheFirstCell) {
    MemoryConsole c(4, 2);
    c.typeBytes("abcdefgh"); // the last one scrolls "abcd" off
    c.typeBytes("\x1b");
    c.typeBytes("z");
    c.typeBytes(kHome);
    c.typeBytes("y\r");
    EXPECT_EQ(console::readLine(), "y");
    EXPECT_EQ(c.row(1), "y");
    EXPECT_EQ(c.row(2), "");
    EXPECT_EQ(c.cursorX(), 1);
    EXPECT_EQ(c.cursorY(), 2);
}

// Enter hands over the whole line wherever the edit position is, and the cursor goes to
// the start of the row after the line's last character, not after the edit position's.
TEST(LineInput, EnterInsideAWrappedLineLeavesTheCursorAfterAllOfIt) {
    struct Case {
        const char* name;
        std::string moves; // after typing, before Enter
    };
    // From the end of the 21 characters, Home leads to a in row 1, eight Lefts to n in column 6 of
    // row 2, and one Left to the final u. The expected cursor is the same for all three.
    for (const Case& c : {Case{"in the first row", kHome},
                          Case{"in the middle row", std::string(kLeft) + kLeft + kLeft + kLeft +
                                                        kLeft + kLeft + kLeft + kLeft},
                          Case{"on the last character", kLeft}}) {
        SCOPED_TRACE(c.name);
        MemoryConsole con(10, 6);
        console::write("> ");
        con.typeBytes("abcdefghijklmnopqrstu"); // 8 + 10 + 3 cells: rows 1 to 3
        con.typeBytes(c.moves);
        con.typeBytes("\r");
        EXPECT_EQ(console::readLine(), "abcdefghijklmnopqrstu");
        EXPECT_EQ(con.row(1), "> abcdefgh");
        EXPECT_EQ(con.row(2), "ijklmnopqr");
        EXPECT_EQ(con.row(3), "stu");
        EXPECT_EQ(con.cursorX(), 1);
        EXPECT_EQ(con.cursorY(), 4);
    }
}

TEST(LineInput, EscapeErasesAWrappedLine) {
    MemoryConsole c(10, 4);
    console::write("> ");
    c.typeBytes("abcdefghijklmnopq");
    // Sent as a chunk of its own, so that the z typed next is not taken together with it as Alt+z.
    // The 17 characters cover two rows and both must be blanked.
    c.typeBytes("\x1b");
    c.typeBytes("z\r");
    EXPECT_EQ(console::readLine(), "z");
    EXPECT_EQ(c.row(1), "> z");
    EXPECT_EQ(c.row(2), "");
    EXPECT_EQ(c.row(3), "");
}

TEST(LineInput, LineFilledToTheEdgeLeavesTheCursorBelow) {
    MemoryConsole c(10, 4);
    c.typeBytes("0123456789");
    // No Enter is queued, so the call ends by throwing, which lets the test see the cursor as it
    // stands in the middle of editing. The tenth character has already wrapped it to the next row.
    EXPECT_THROW(console::readLine(), console::NoMoreInput);
    EXPECT_EQ(c.cursorX(), 1);
    EXPECT_EQ(c.cursorY(), 2);
}

TEST(StandardInputOnTheConsole, LinesUntilCtrlDOnAnEmptyLine) {
    MemoryConsole c;
    c.typeBytes("12 34 Pest\r");
    c.typeBytes("a\x04"
                "b\r"); // Ctrl+D inside a line is an ordinary character
    c.typeBytes("\x04");
    std::string chunk;
    EXPECT_EQ(console::readStandardInput(chunk), sysio::ReadStatus::Data);
    EXPECT_EQ(chunk, "12 34 Pest\n");
    EXPECT_EQ(console::readStandardInput(chunk), sysio::ReadStatus::Data);
    EXPECT_EQ(chunk, "12 34 Pest\na\x04"
                     "b\n");
    EXPECT_EQ(c.row(2), "a♦b");
    EXPECT_EQ(console::readStandardInput(chunk), sysio::ReadStatus::End);
    EXPECT_EQ(c.cursorX(), 1);
    EXPECT_EQ(c.cursorY(), 3);
    EXPECT_EQ(c.row(3), "");
}

TEST(StandardInputOnTheConsole, CtrlDAfterErasingEndsTheInput) {
    MemoryConsole c;
    c.typeBytes("ab\x7f\x7f\x04");
    std::string chunk;
    EXPECT_EQ(console::readStandardInput(chunk), sysio::ReadStatus::End);
    EXPECT_EQ(chunk, "");
}

TEST(LineInputOnTheConsole, CtrlDIsAnOrdinaryCharacter) {
    MemoryConsole c;
    c.typeBytes("\x04\r");
    // Line input has no end key, so even on an empty line the byte is stored, where standard input
    // would end.
    EXPECT_EQ(console::readLine(), "\x04");
}

} // namespace
