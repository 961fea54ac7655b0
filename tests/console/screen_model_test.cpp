/*
 * Feeds bytes to a Screen with no backend behind it and checks the cursor, cells, attributes and
 * scroll count that result. Tests set x, y and attribute directly, then let applyBytes draw from
 * there; columns and rows count from 1. A character in the last column moves the cursor to the
 * next row at once. Going below the last row scrolls the contents up and keeps the cursor on that
 * row.
 */
#include "console/src/screen.h"

#include <gtest/gtest.h>

namespace {

using console::applyBytes;
using console::cellAt;
using console::makeScreen;
using console::rowText;
using console::Screen;

struct ByteEffect {
    const char* name;
    int startX, startY;
    // A std::string and not a char pointer, because one case consists of a NUL byte.
    std::string bytes;
    int endX, endY;
};

class ByteEffects : public testing::TestWithParam<ByteEffect> {};

TEST_P(ByteEffects, MoveTheCursorAsWritten) {
    const ByteEffect& e = GetParam();
    // The table relies on this size: column 10 and row 4 are the edges where its wrapping and
    // scrolling cases start.
    Screen s = makeScreen(10, 4);
    s.x = e.startX;
    s.y = e.startY;
    applyBytes(s, e.bytes);
    EXPECT_EQ(s.x, e.endX);
    EXPECT_EQ(s.y, e.endY);
}

// In RunWrapsMidWrite a, b and c fill columns 8 to 10 of row 1, then d and e take columns 1 and 2
// of row 2, so the cursor ends at 3, 2. EscIsDrawn moves four cells, from column 5 to 9, since no
// escape sequence is obeyed.
INSTANTIATE_TEST_SUITE_P(
    Table, ByteEffects,
    testing::Values(ByteEffect{"CarriageReturn", 5, 2, "\r", 1, 2},
                    ByteEffect{"LineFeedKeepsColumn", 5, 2, "\n", 5, 3},
                    ByteEffect{"CrLf", 5, 2, "\r\n", 1, 3},
                    ByteEffect{"LfCrAlsoStartsNextRow", 5, 2, "\n\r", 1, 3},
                    ByteEffect{"BackspaceOneLeft", 5, 2, "\b", 4, 2},
                    ByteEffect{"BackspaceStopsAtColumnOne", 2, 2, "\b\b\b", 1, 2},
                    ByteEffect{"BackspaceDoesNotGoUpARow", 1, 3, "\b", 1, 3},
                    ByteEffect{"BellDoesNothing", 5, 2, "\a", 5, 2},
                    ByteEffect{"OrdinaryByteMovesRight", 5, 2, "x", 6, 2},
                    ByteEffect{"NulIsDrawn", 5, 2, std::string(1, '\0'), 6, 2},
                    ByteEffect{"EscIsDrawn", 5, 2, "\x1b[2J", 9, 2},
                    ByteEffect{"LastColumnWrapsAtOnce", 10, 2, "x", 1, 3},
                    ByteEffect{"RunWrapsMidWrite", 8, 1, "abcde", 3, 2},
                    ByteEffect{"LineFeedOnLastRowStays", 3, 4, "\n", 3, 4},
                    ByteEffect{"WrapOnLastRowStaysOnIt", 10, 4, "x", 1, 4},
                    ByteEffect{"Utf8SequenceIsOneCell", 5, 2, "\xC5\x91", 6, 2}),
    [](const testing::TestParamInfo<ByteEffect>& p) { return p.param.name; });

TEST(ScreenModel, DrawsInTheCurrentAttribute) {
    Screen s = makeScreen(10, 4);
    console::setAttributeFromColor(s, 14);
    // Backspace only moves the cursor. It is the c that replaces the b, which leaves "ac" and the
    // cursor in column 3.
    applyBytes(s, "ab\bc");
    EXPECT_EQ(rowText(s, 1), "ac");
    EXPECT_EQ(cellAt(s, 1, 1).attribute, 14);
    EXPECT_EQ(cellAt(s, 2, 1).attribute, 14);
    EXPECT_EQ(cellAt(s, 3, 1).attribute, 7); // untouched
    EXPECT_EQ(s.x, 3);
}

TEST(ScreenModel, ColorKeepsBackgroundAndTakesForegroundAndBlink) {
    struct Case {
        std::uint8_t before, color, after;
    };
    // The result is the old value's bits 0x70 joined with the colour's bits 0x8F. So 0x1F with 14
    // gives 0x10 + 0x0E = 0x1E, and 0x4A with 0x70 gives 0x40, as the colour's own background bits
    // are dropped.
    const Case cases[] = {
        {0x07, 15, 0x0F},   {0x1F, 14, 0x1E},   {0x70, 0xFF, 0xFF},
        {0x70, 0x00, 0x70}, {0x8F, 0x0E, 0x0E}, {0x4A, 0x70, 0x40},
    };
    for (const Case& c : cases) {
        Screen s = makeScreen(4, 2);
        s.attribute = c.before;
        console::setAttributeFromColor(s, c.color);
        EXPECT_EQ(s.attribute, c.after) << int(c.before) << " with " << int(c.color);
    }
}

TEST(ScreenModel, ClearBlanksInCurrentAttributeAndHomesCursor) {
    Screen s = makeScreen(5, 3);
    // Leaves text on two rows and the cursor at 3, 3, so that both the blanking and the move home
    // can be seen.
    applyBytes(s, "hello\nxy");
    s.attribute = 0x1E;
    console::clearWindow(s);
    EXPECT_EQ(s.x, 1);
    EXPECT_EQ(s.y, 1);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 5; ++x) EXPECT_EQ(cellAt(s, x, y), (console::Cell{U' ', 0x1E}));
}

TEST(ScreenModel, MoveOutsideTheWindowDoesNothing) {
    Screen s = makeScreen(80, 25);
    s.x = 7;
    s.y = 9;
    // One coordinate out of range is enough to refuse the move, even if the other is valid; no
    // part of it is carried out.
    const int outside[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-1, 5}, {0, 0}, {255, 255}};
    for (const auto& p : outside) {
        EXPECT_FALSE(console::placeCursor(s, p[0], p[1]));
        EXPECT_EQ(s.x, 7);
        EXPECT_EQ(s.y, 9);
    }
    // The limits are inclusive: the last column and row are valid targets.
    EXPECT_TRUE(console::placeCursor(s, 80, 25));
    EXPECT_EQ(s.x, 80);
    EXPECT_EQ(s.y, 25);
    EXPECT_TRUE(console::placeCursor(s, 1, 1));
}

TEST(ScreenModel, ScrollLosesTopRowAndBlanksBottomInCurrentAttribute) {
    Screen s = makeScreen(4, 3);
    // Three letters in a window four wide leave the cursor in column 4 of the last row, so the
    // next line feed scrolls.
    applyBytes(s, "one\r\ntwo\r\nsix");
    s.attribute = 0x2F;
    applyBytes(s, "\n");
    EXPECT_EQ(s.scrolls, 1u);
    EXPECT_EQ(rowText(s, 1), "two");
    EXPECT_EQ(rowText(s, 2), "six");
    EXPECT_EQ(rowText(s, 3), "");
    for (int x = 1; x <= 4; ++x) EXPECT_EQ(cellAt(s, x, 3).attribute, 0x2F);
    // Rows that move up keep the attribute they were drawn in; only the new bottom row takes the
    // current one.
    EXPECT_EQ(cellAt(s, 1, 2).attribute, 7);
    EXPECT_EQ(s.x, 4);
    EXPECT_EQ(s.y, 3);
}

TEST(ScreenModel, DrawingTheLastCellOfTheWindowScrolls) {
    Screen s = makeScreen(3, 2);
    // The f lands in the last cell and wraps, which scrolls at once without waiting for another
    // character. "abc" is lost although nothing follows.
    applyBytes(s, "abcdef");
    EXPECT_EQ(rowText(s, 1), "def");
    EXPECT_EQ(rowText(s, 2), "");
    EXPECT_EQ(s.x, 1);
    EXPECT_EQ(s.y, 2);
}

TEST(ScreenModel, ManyScrollsKeepRowsInOrder) {
    Screen s = makeScreen(12, 5);
    // 23 lines: the ring of 5 rows goes round four times and stops in the middle.
    for (int i = 0; i < 23; ++i) applyBytes(s, "line " + std::to_string(i) + "\r\n");
    for (int y = 1; y <= 4; ++y) EXPECT_EQ(rowText(s, y), "line " + std::to_string(18 + y));
    EXPECT_EQ(rowText(s, 5), "");
    EXPECT_EQ(s.y, 5);
}

TEST(ScreenModel, CursorOnlyModelTracksTheSamePositions) {
    Screen full = makeScreen(7, 3, true);
    Screen bare = makeScreen(7, 3, false);
    const std::string bytes = "abc\r\ndefghijkl\b\b\n\nmn\xC3\xA1op\rq\n\n\n";
    // Comparing after every byte shows the first place where the two part. It also means that the
    // two bytes of \xC3\xA1 arrive in separate calls.
    for (char ch : bytes) {
        applyBytes(full, std::string(1, ch));
        applyBytes(bare, std::string(1, ch));
        EXPECT_EQ(full.x, bare.x);
        EXPECT_EQ(full.y, bare.y);
    }
    EXPECT_EQ(full.scrolls, bare.scrolls);
}

} // namespace
