/*
 * Drives the free console functions against a console held in memory. A test queues typed bytes or
 * key codes on a MemoryConsole, calls functions such as waitKey, readLine and write, then checks
 * their answers or the cells, rows and cursor the object reports. Those functions take no console
 * argument: they act on the installed backend, which a MemoryConsole sets for its lifetime, so it
 * must be alive before input or output is tried.
 */
#include "support/memory_console.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/keys.h"
#include "console/src/backend.h"

namespace {

using console::MemoryConsole;
namespace pc = console::pc;

TEST(KeyWait, KeyWithoutCharacterGivesZeroThenItsCode) {
    MemoryConsole c;
    c.typeBytes("\x1b[A"); // Up
    c.typeBytes("x");
    c.typeBytes("\x1b[1;3D"); // Alt+Left: still one held-back code
    c.typeKey(console::extendedKey(pc::kF1));
    EXPECT_EQ(console::waitKey(), 0);
    EXPECT_EQ(console::waitKey(), pc::kUp);
    EXPECT_EQ(console::waitKey(), 'x');
    EXPECT_EQ(console::waitKey(), 0);
    // Only "not 0" is pinned for Alt+Left; the 0 after it shows that exactly one code was held
    // back.
    EXPECT_NE(console::waitKey(), 0);
    EXPECT_EQ(console::waitKey(), 0);
    EXPECT_EQ(console::waitKey(), pc::kF1);
    // The seven answers above used up the input, so an eighth wait throws instead of blocking.
    EXPECT_THROW(console::waitKey(), console::NoMoreInput);
}

// Alt with a key that has no PC code of its own still answers 0 and then a code.
TEST(KeyWait, AltWithoutACodeOfItsOwnGivesZeroThenACode) {
    MemoryConsole c;
    c.typeBytes("\x1b\xc3\xa9"); // Alt+e acute: which key it was, the terminal does not say
    c.typeBytes("\x1b\x01");     // Alt+Ctrl+A: the code of A
    c.typeBytes("x");
    EXPECT_EQ(console::waitKey(), 0);
    // The unknown key's code is itself 0, so callers that read a code after each 0 stay in step.
    EXPECT_EQ(console::waitKey(), 0);
    EXPECT_EQ(console::waitKey(), 0);
    EXPECT_EQ(console::waitKey(), pc::kAltA);
    EXPECT_EQ(console::waitKey(), 'x');
}

TEST(KeyWait, HeldBackCodeWaitsThroughLineInput) {
    MemoryConsole c;
    c.typeBytes("\x1b[B");
    EXPECT_EQ(console::waitKey(), 0);
    // Typed between the two halves of Down, so the held-back code is pending while the line is
    // read.
    c.typeBytes("abc\r");
    EXPECT_EQ(console::readLine(), "abc");
    EXPECT_EQ(console::waitKey(), pc::kDown); // answered without a key
    EXPECT_THROW(console::waitKey(), console::NoMoreInput);
}

TEST(KeyWait, CharacterKeysGiveTheirByte) {
    struct Case {
        const char* typed;
        std::uint8_t answer;
    };
    // A UTF-8 sequence counts as one key, answered by its code page 852 byte: C3 A1 gives A0.
    const Case cases[] = {
        {"i", 'i'},         {"\r", 13},
        {"\x7f", 8},        {"\t", 9},
        {"\xC3\xA1", 0xA0}, {"\xC5\x91", 0x8B},
        {"\xC5\xB0", 0xEB}, {"\xE2\x82\xAC", '?'}, // no euro in code page 852
        {"\xA0", 0xA0},                            // a single high byte as it came
    };
    for (const Case& k : cases) {
        MemoryConsole c;
        c.typeBytes(k.typed);
        EXPECT_EQ(console::waitKey(), k.answer) << k.typed;
    }
}

TEST(KeyWait, LoneEscapeAtTheEndOfAChunkIsAKey) {
    MemoryConsole c;
    // In a single call these three bytes would be Up and answer 0 first.
    c.typeBytes("\x1b");
    c.typeBytes("[A"); // a later chunk: not part of an arrow
    EXPECT_EQ(console::waitKey(), 27);
    EXPECT_EQ(console::waitKey(), '[');
    EXPECT_EQ(console::waitKey(), 'A');
}

TEST(KeyWait, NothingIsEchoed) {
    MemoryConsole c;
    c.typeBytes("q");
    console::waitKey();
    EXPECT_EQ(c.row(1), "");
    EXPECT_EQ(c.cursorX(), 1);
}

TEST(MemoryConsole, ReadsOutCellsRowsAndCursor) {
    MemoryConsole c(20, 4);
    EXPECT_EQ(console::windowWidth(), 20);
    EXPECT_EQ(console::windowHeight(), 4);
    console::setTextColor(15);
    console::clearScreen();
    // The first 11 letters put byte A0 in column 12; row() leaves out the trailing blanks.
    console::write("Adatbeolvas\xA0s   ");
    console::endLine();
    console::setTextColor(14);
    console::write("\x1b[2J");
    EXPECT_EQ(c.row(1), "Adatbeolvasás");
    EXPECT_EQ(c.characterTextAt(12, 1), "á");
    EXPECT_EQ(c.characterAt(12, 1), U'á');
    EXPECT_EQ(c.attributeAt(1, 1), 15);
    EXPECT_EQ(c.attributeAt(1, 2), 14);
    EXPECT_EQ(c.attributeAt(1, 3), 15); // cleared in bright white
    EXPECT_EQ(c.row(2), "←[2J");
    EXPECT_EQ(c.text(), "Adatbeolvasás\n←[2J");
    EXPECT_EQ(console::cursorColumn(), 5);
    EXPECT_EQ(console::cursorRow(), 2);
}

TEST(MemoryConsole, InstallsItselfWhileItLives) {
    EXPECT_EQ(console::installedBackend(), nullptr);
    {
        MemoryConsole outer(30, 5);
        {
            MemoryConsole inner(40, 6);
            EXPECT_EQ(console::windowWidth(), 40);
        }
        // The inner console's end reinstates the outer one.
        EXPECT_EQ(console::windowWidth(), 30);
    }
    EXPECT_EQ(console::installedBackend(), nullptr);
    EXPECT_THROW(console::windowWidth(), std::logic_error);
}

TEST(MemoryConsole, WriteNumberAndEndLine) {
    MemoryConsole c;
    // Negating this value in 32 bits would overflow.
    console::writeNumber(-2147483648LL);
    console::write(" / ");
    console::writeNumber(0);
    console::endLine();
    EXPECT_EQ(c.row(1), "-2147483648 / 0");
    EXPECT_EQ(c.cursorX(), 1);
    EXPECT_EQ(c.cursorY(), 2);
}

} // namespace
