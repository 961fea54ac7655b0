#include "console/src/display.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/src/screen_model.h"

namespace {

// A character as the sanitiser puts it out.
std::string sanitised(char32_t codePoint) {
    char bytes[console::kMaxCharacterBytes];
    return {bytes, static_cast<std::size_t>(console::putCharacter(bytes, codePoint) - bytes)};
}

// What a write shows in a row of cells, as UTF-8.
std::string shown(std::string_view bytes) {
    console::Screen s = console::makeScreen(80, 1);
    console::applyBytes(s, bytes);
    return console::rowText(s, 1);
}

TEST(Display, ControlBytesShowAsPcGlyphs) {
    const char* glyphs[] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                            "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                            "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
    for (int b = 0; b < 32; ++b) {
        std::string expected;
        console::appendUtf8(expected, console::glyphForByte(static_cast<std::uint8_t>(b)));
        EXPECT_EQ(expected, glyphs[b]) << "byte " << b;
        if (b == 7 || b == 8 || b == 10 || b == 13) continue; // these act, never drawn
        EXPECT_EQ(shown(std::string("<") + char(b) + ">"), std::string("<") + glyphs[b] + ">")
            << "byte " << b;
    }
    EXPECT_EQ(shown("\x7f"), "⌂");
    EXPECT_EQ(shown(" !09AZaz~"), " !09AZaz~");
}

TEST(Display, HungarianLettersOfCodePage852) {
    EXPECT_EQ(shown("\xA0\x82\xA1\xA2\x94\x8B\xA3\x81\xFB"), "áéíóöőúüű");
    EXPECT_EQ(shown("\xB5\x90\xD6\xE0\x99\x8A\xE9\x9A\xEB"), "ÁÉÍÓÖŐÚÜŰ");
    EXPECT_EQ(shown("Fogad\xA0si statisztika"), "Fogadási statisztika");
    EXPECT_EQ(shown("\xB0\xC4\xDB\xFE\xCF"), "░─█■¤");
}

TEST(Display, WholeUpperHalfTakesOneCellEachAndMapsBack) {
    std::string bytes;
    for (int b = 128; b < 256; ++b) bytes += char(b);
    EXPECT_EQ(console::displayWidth(bytes), 128);
    for (int b = 128; b < 256; ++b) {
        const char32_t cp = console::glyphForByte(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(console::isDisplayable(cp)) << b;
        EXPECT_EQ(console::codePage852ByteFor(cp), b);
    }
}

TEST(Display, SingleByteTableAgreesWithTheDisplayRule) {
    // The fast output paths take a byte's UTF-8 from the table; it must be what
    // putCharacter writes for the byte's glyph, and it must leave out exactly the bytes
    // that act or may start an accepted sequence.
    for (int b = 0; b < 256; ++b) {
        const console::EncodedGlyph& g = console::kSingleByteGlyphs[static_cast<std::size_t>(b)];
        const bool special = b == 7 || b == 8 || b == 10 || b == 13 || (b >= 0xC2 && b <= 0xEF);
        if (special) {
            EXPECT_EQ(g.length, 0) << "byte " << b;
            continue;
        }
        char expected[console::kMaxCharacterBytes];
        const char* end = console::putCharacter(expected, console::glyphForByte(std::uint8_t(b)));
        EXPECT_EQ(std::string_view(g.bytes, g.length), std::string_view(expected, end))
            << "byte " << b;
    }
}

TEST(Display, AcceptedUtf8IsOneCell) {
    struct Case {
        const char* bytes;
        const char* shows;
    };
    const Case cases[] = {
        {"\xC2\xA0", "\u00A0"}, // first of Latin-1
        {"\xC5\x91", "ő"},      // Latin Extended-A
        {"\xC9\x8F", "\u024F"}, // last of Latin Extended-B
        {"\xCE\xA9", "Ω"},      // Greek
        {"\xD0\x96", "Ж"},      // Cyrillic
        {"\xE1\xBA\xA0", "Ạ"},  // Latin Extended Additional
        {"\xE2\x80\x93", "–"},  // dash
        {"\xE2\x80\xA6", "…"},  // ellipsis
        {"\xE2\x80\xB0", "‰"},  // per mille, first of the second punctuation range
        {"\xE2\x82\xAC", "€"},  // euro
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::displayWidth(c.bytes), 1) << c.shows;
        EXPECT_EQ(shown(c.bytes), c.shows);
    }
}

TEST(Display, RejectedUtf8ShowsItsBytesOneByOne) {
    const char* cases[] = {
        "\xC3",             // cut short
        "\xC3\x41",         // no continuation
        "\xC0\xA1",         // overlong
        "\xE0\x80\xA1",     // overlong three bytes
        "\xC1\xBF",         // overlong
        "\xC2\x85",         // C1 control NEL
        "\xC2\x9B",         // C1 CSI
        "\xC2\x9F",         // last C1
        "\xC9\x90",         // U+0250, just above Latin Extended-B
        "\xE2\x80\x8F",     // U+200F, a direction mark
        "\xE2\x80\xA8",     // U+2028, just after the first punctuation range
        "\xE2\x81\x9F",     // U+205F, just after the second
        "\xE2\x82\xC0",     // bad continuation
        "\xED\xA0\x80",     // surrogate
        "\xF0\x9F\x98\x80", // emoji: valid but outside the ranges
        "\xEF\xBB\xBF",     // byte-order mark
    };
    for (const char* c : cases) {
        const std::string bytes(c);
        EXPECT_EQ(console::displayWidth(bytes), static_cast<int>(bytes.size())) << bytes;
        std::string expected;
        for (char b : bytes) console::appendUtf8(expected, console::glyphForByte(std::uint8_t(b)));
        EXPECT_EQ(shown(bytes), expected);
    }
    EXPECT_EQ(shown("\xC2\x9B"
                    "31m"),
              "┬Ť31m");
}

TEST(Display, SequencesAreDecodedWithinOneWriteOnly) {
    console::Screen s = console::makeScreen(10, 1);
    console::applyBytes(s, "\xC5");
    console::applyBytes(s, "\x91");
    EXPECT_EQ(console::rowText(s, 1), "┼Ĺ"); // each byte alone, as code page 852
}

TEST(Display, ControlsTakeNoCells) {
    EXPECT_EQ(console::displayWidth("ab\r\n\b\a"), 2);
    EXPECT_EQ(console::displayWidth(""), 0);
    EXPECT_EQ(console::displayWidth(std::string("\0\x1b\x7f", 3)), 3);
}

TEST(Display, SanitiserLetsNoControlThrough) {
    for (char32_t cp = 0; cp < 0x20; ++cp) EXPECT_FALSE(console::isDisplayable(cp));
    for (char32_t cp = 0x7F; cp < 0xA0; ++cp) EXPECT_FALSE(console::isDisplayable(cp));
    for (char32_t cp : {U'\u2028', U'\u202E', U'\u200B', U'\uFEFF', U'\U0001F600', U'\u0250'})
        EXPECT_FALSE(console::isDisplayable(cp));
    std::string out;
    out += sanitised(0x1B);
    out += sanitised(0x9B);
    out += sanitised(U'A');
    out += sanitised(U'☺');
    out += sanitised(U'ő');
    EXPECT_EQ(out, "??A☺ő");
}

TEST(Display, EveryByteSequenceComesOutFreeOfControls) {
    // Whatever a data file holds, what a terminal is sent for it has no C0 or C1
    // control: no escape sequence can be formed from data.
    std::string all;
    for (int a = 0; a < 256; ++a)
        for (int b : {0x1B, 0x80, 0x9B, 0xC2, 0xE2, 0xA0}) {
            all += char(a);
            all += char(b);
        }
    std::string out;
    for (std::size_t pos = 0; pos < all.size();) {
        const console::DisplayUnit u = console::nextDisplayUnit(all, pos);
        pos += u.length;
        if (u.kind == console::UnitKind::Cell) out += sanitised(u.codePoint);
    }
    std::size_t i = 0;
    while (i < out.size()) {
        const auto b = static_cast<unsigned char>(out[i]);
        ASSERT_TRUE(b >= 0x20 && b != 0x7F) << "control byte at " << i;
        if (b == 0xC2) {
            const auto next = static_cast<unsigned char>(out[i + 1]);
            ASSERT_GE(next, 0xA0) << "C1 control at " << i;
        }
        ++i;
    }
}

} // namespace
