#include "console/src/display.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/src/screen.h"
#include "console/src/stream_backend.h"
#include "pipe_fixture.h"
#include "support/display_rule.h"

namespace {

using support::sanitised;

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
        console::appendUtf8(expected, console::characterForByte(static_cast<std::uint8_t>(b)));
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

// Bytes 128..255 as code page 852 has them, sixteen to a row, generated once with
// Python's own codec and written out here:
//   python3 -c "print(bytes(range(128, 256)).decode('cp852'))"
// The soft hyphen (F0) and the no-break space (FF) are written as escapes.
const char* const kCodePage852Rows[] = {
    "ÇüéâäůćçłëŐőîŹÄĆ",           // 80
    "ÉĹĺôöĽľŚśÖÜŤťŁ×č",           // 90
    "áíóúĄąŽžĘę¬źČş«»",           // A0
    "░▒▓│┤ÁÂĚŞ╣║╗╝Żż┐",           // B0
    "└┴┬├─┼Ăă╚╔╩╦╠═╬¤",           // C0
    "đĐĎËďŇÍÎě┘┌█▄ŢŮ▀",           // D0
    "ÓßÔŃńňŠšŔÚŕŰýÝţ´",           // E0
    "\u00AD˝˛ˇ˘§÷¸°¨˙űŘř■\u00A0", // F0
};

// The character of byte b (128..255) from the rows above, as UTF-8.
std::string codePage852Character(int b) {
    const std::string_view row = kCodePage852Rows[(b - 128) / 16];
    std::size_t at = 0;
    for (int skip = (b - 128) % 16; skip > 0; --skip) do
            ++at;
        while ((static_cast<unsigned char>(row[at]) & 0xC0) == 0x80);
    std::size_t end = at + 1;
    while (end < row.size() && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80) ++end;
    return std::string(row.substr(at, end - at));
}

// Each byte of the upper half alone, as data, shows as its code page 852 character: in
// the screen model, in what stream mode writes for it, and through the stream backend's
// run of single-byte glyphs. In code page 852 data no byte ever joins another, so there
// they can follow each other.
TEST(Display, EveryUpperByteShowsItsCodePage852Character) {
    using console::DataEncoding;
    std::string spaced;   // each byte between blanks, so that none joins another
    std::string expected; // the same as the characters
    std::string all, allShown;
    for (int b = 128; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string character = codePage852Character(b);
        EXPECT_EQ(shown(byte), character) << "byte " << b;
        EXPECT_EQ(console::dataAsUtf8(byte, DataEncoding::Utf8), character) << "byte " << b;
        EXPECT_EQ(console::dataAsUtf8(byte, DataEncoding::CodePage852), character) << "byte " << b;
        spaced += " " + byte;
        expected += " " + character;
        all += byte;
        allShown += character;
    }
    console_test::OutputFile out;
    {
        console::StreamBackend stream(-1, out.fd);
        const console::InstalledBackend installed(stream);
        console::writeData(spaced, DataEncoding::Utf8);
        console::writeData(all, DataEncoding::CodePage852);
        console::flush();
    }
    EXPECT_EQ(out.contents(), expected + allShown);
}

TEST(Display, WholeUpperHalfTakesOneCellEachAndMapsBack) {
    std::string bytes;
    for (int b = 128; b < 256; ++b) bytes += char(b);
    EXPECT_EQ(console::displayWidth(bytes), 128);
    for (int b = 128; b < 256; ++b) {
        const char32_t cp = console::characterForByte(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(console::isDisplayable(cp)) << b;
        EXPECT_EQ(console::codePage852ByteFor(cp), b);
    }
}

TEST(Display, SingleByteTableAgreesWithTheDisplayRule) {
    // The fast output paths take a byte's UTF-8 from the table; it must be what
    // putCharacter writes for the byte's glyph, and it must leave out exactly the bytes
    // that act or may start a one-cell sequence (U+0080..U+10FFFF: lead bytes C2..F4).
    for (int b = 0; b < 256; ++b) {
        const console::Utf8Bytes& g = console::kByteUtf8[static_cast<std::size_t>(b)];
        const bool special = b == 7 || b == 8 || b == 10 || b == 13 || (b >= 0xC2 && b <= 0xF4);
        if (special) {
            EXPECT_EQ(g.length, 0) << "byte " << b;
            continue;
        }
        char expected[console::kMaxCharacterBytes];
        const char* end =
            console::putCharacter(expected, console::characterForByte(std::uint8_t(b)));
        EXPECT_EQ(std::string_view(g.bytes, g.length), std::string_view(expected, end))
            << "byte " << b;
    }
}

// What a write shows when each of its bytes is drawn alone, as its own glyph.
std::string glyphsOf(std::string_view bytes) {
    std::string out;
    for (char b : bytes) console::appendUtf8(out, console::characterForByte(std::uint8_t(b)));
    return out;
}

TEST(Display, Utf8SequenceIsOneCellExactlyForOneCellCharacters) {
    // By the Unicode data: printable and narrow is one cell with its character; marks,
    // unassigned, format, zero-width and wide characters are drawn byte by byte.
    struct Case {
        const char* bytes;
        char32_t codePoint;
        bool oneCell;
        const char* what;
    };
    const Case cases[] = {
        {"\xC3\xA9", U'\u00E9', true, "e acute"},
        {"\xC5\x91", U'\u0151', true, "o double acute, Latin Extended-A"},
        {"\xC2\xA0", U'\u00A0', true, "no-break space"},
        {"\xC9\x8F", U'\u024F', true, "last of Latin Extended-B"},
        {"\xC9\x90", U'\u0250', true, "IPA turned a"},
        {"\xCE\xA9", U'\u03A9', true, "Greek Omega"},
        {"\xD0\x96", U'\u0416', true, "Cyrillic Zhe"},
        {"\xD4\xB1", U'\u0531', true, "Armenian Ayb"},
        {"\xD7\x90", U'\u05D0', true, "Hebrew Alef"},
        {"\xE1\xBA\xA0", U'\u1EA0', true, "Latin Extended Additional"},
        {"\xE2\x80\x93", U'\u2013', true, "en dash"},
        {"\xE2\x80\xA6", U'\u2026', true, "ellipsis"},
        {"\xE2\x80\xB0", U'\u2030', true, "per mille"},
        {"\xE2\x81\x9F", U'\u205F', true, "medium mathematical space (Zs)"},
        {"\xE2\x82\xAC", U'\u20AC', true, "euro"},
        {"\xE2\x84\xA2", U'\u2122', true, "trade mark"},
        {"\xE2\x94\x80", U'\u2500', true, "box drawing, East Asian ambiguous"},
        {"\xE2\x9C\x93", U'\u2713', true, "check mark"},
        {"\xEF\xBD\xA1", U'\uFF61', true, "halfwidth ideographic full stop"},
        {"\xF0\x90\x8C\x80", U'\U00010300', true, "Old Italic A, four bytes"},
        {"\xF0\x9D\x90\x80", U'\U0001D400', true, "mathematical bold A"},
        {"\xC2\xAD", U'\u00AD', false, "soft hyphen (Cf)"},
        {"\xCD\xB8", U'\u0378', false, "unassigned"},
        {"\xCD\xB9", U'\u0379', false, "unassigned"},
        {"\xCE\x80", U'\u0380', false, "unassigned"},
        {"\xCE\x83", U'\u0383', false, "unassigned"},
        {"\xCE\x8B", U'\u038B', false, "unassigned"},
        {"\xCE\x8D", U'\u038D', false, "unassigned"},
        {"\xCE\xA2", U'\u03A2', false, "unassigned"},
        {"\xCC\x81", U'\u0301', false, "combining acute"},
        {"\xD2\x83", U'\u0483', false, "combining Cyrillic titlo"},
        {"\xD2\x89", U'\u0489', false, "combining Cyrillic millions sign (Me)"},
        {"\xE1\x85\xA0", U'\u1160', false, "Hangul jungseong filler (default-ignorable)"},
        {"\xE1\x85\xA1", U'\u1161', false, "Hangul jungseong A"},
        {"\xE1\x86\xA8", U'\u11A8', false, "Hangul jongseong Kiyeok"},
        {"\xED\x9E\xB0", U'\uD7B0', false, "Hangul jungseong O-Yeo"},
        {"\xE2\x80\x8B", U'\u200B', false, "zero width space (Cf)"},
        {"\xE2\x80\xA8", U'\u2028', false, "line separator (Zl)"},
        {"\xE3\x80\x80", U'\u3000', false, "ideographic space, full width"},
        {"\xE4\xB8\xAD", U'\u4E2D', false, "CJK ideograph, wide"},
        {"\xEE\x80\x80", U'\uE000', false, "private use"},
        {"\xEF\xBC\xA1", U'\uFF21', false, "fullwidth A"},
        {"\xF0\x9F\x98\x80", U'\U0001F600', false, "emoji, wide"},
        {"\xF3\xA0\x81\x81", U'\U000E0041', false, "tag A (Cf)"},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', false, "noncharacter"},
    };
    for (const Case& c : cases) {
        const std::string_view bytes(c.bytes);
        const console::Glyph glyph = console::nextGlyph(bytes, 0);
        EXPECT_EQ(console::isOneCellCharacter(c.codePoint), c.oneCell) << c.what;
        if (c.oneCell) {
            EXPECT_EQ(glyph.length, bytes.size()) << c.what;
            EXPECT_EQ(glyph.codePoint, c.codePoint) << c.what;
            EXPECT_EQ(console::displayWidth(bytes), 1) << c.what;
            EXPECT_EQ(shown(bytes), bytes) << c.what;
        } else {
            EXPECT_EQ(glyph.length, 1) << c.what;
            EXPECT_EQ(glyph.codePoint, console::characterForByte(std::uint8_t(bytes[0]))) << c.what;
            EXPECT_EQ(console::displayWidth(bytes), static_cast<int>(bytes.size())) << c.what;
            EXPECT_EQ(shown(bytes), glyphsOf(bytes)) << c.what;
        }
    }
    EXPECT_FALSE(console::isOneCellCharacter(0x110000));
    EXPECT_FALSE(console::isOneCellCharacter(0xFFFFFFFF));
}

TEST(Display, RejectedUtf8ShowsItsBytesOneByOne) {
    const char* cases[] = {
        "\xC3",             // cut short
        "\xC3\x41",         // no continuation
        "\xC0\xA1",         // overlong
        "\xE0\x80\xA1",     // overlong three bytes
        "\xF0\x80\x8C\x80", // overlong four bytes
        "\xC1\xBF",         // overlong
        "\xC2\x85",         // C1 control NEL
        "\xC2\x9B",         // C1 CSI
        "\xC2\x9F",         // last C1
        "\xE2\x80\x8F",     // U+200F, a direction mark
        "\xE2\x82\xC0",     // bad continuation
        "\xED\xA0\x80",     // surrogate
        "\xF0\x90\x8C",     // four-byte sequence cut short
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xEF\xBB\xBF",     // byte-order mark
    };
    for (const char* c : cases) {
        const std::string bytes(c);
        EXPECT_EQ(console::displayWidth(bytes), static_cast<int>(bytes.size())) << bytes;
        EXPECT_EQ(shown(bytes), glyphsOf(bytes));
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
    for (char32_t cp : {U'\u2028', U'\u202E', U'\u200B', U'\uFEFF', U'\U0001F600', U'\u0483',
                        U'\u0378', U'\u4E2D', U'\uE000', U'\U000E0001', char32_t{0x110000}})
        EXPECT_FALSE(console::isDisplayable(cp));
    // The one-cell characters and the glyphs of the byte table are let through, the soft
    // hyphen (the glyph of byte 0xF0) though it is no one-cell character.
    for (char32_t cp : {U'\u0250', U'\u2122', U'\U00010300', U'\u263A', U'\u00AD'})
        EXPECT_TRUE(console::isDisplayable(cp));
    std::string out;
    out += sanitised(0x1B);
    out += sanitised(0x9B);
    out += sanitised(U'A');
    out += sanitised(U'☺');
    out += sanitised(U'ő');
    out += sanitised(U'\U00010300');
    out += sanitised(U'\U0001F600');
    EXPECT_EQ(out, "??A☺ő\U00010300?");
}

TEST(Display, EveryByteSequenceComesOutFreeOfControls) {
    // Whatever a data file holds, what a device is sent for it has no C0 or C1 control:
    // no escape sequence can be formed from data.
    std::string all;
    for (int a = 0; a < 256; ++a)
        for (int b : {0x1B, 0x80, 0x9B, 0xC2, 0xE2, 0xA0, 0xF0}) {
            all += char(a);
            all += char(b);
        }
    for (const auto encoding : {console::DataEncoding::Utf8, console::DataEncoding::CodePage852}) {
        const std::string out = console::dataAsUtf8(all, encoding);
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
}

TEST(Display, DataAsUtf8ShowsWhatStreamModeWrites) {
    // Controls are glyphs in data; code page 852 bytes their characters; in UTF-8 data a
    // one-cell sequence its character, in code page 852 data never.
    using console::DataEncoding;
    const struct {
        std::string bytes;
        DataEncoding encoding;
        std::string shown;
    } cases[] = {
        {" Gy\x94r\a\b\n\r\t", DataEncoding::Utf8, " Gy\u00f6r\u2022\u25d8\u25d9\u266a\u25cb"},
        {" Gy\x94r\a\b\n\r\t", DataEncoding::CodePage852,
         " Gy\u00f6r\u2022\u25d8\u25d9\u266a\u25cb"},
        {"\xc5\x91z", DataEncoding::Utf8, "\u0151z"},
        {"\xc5\x91z", DataEncoding::CodePage852, "\u253c\u0139z"},
        {"T\xd6\x81r \xd8\xa7", DataEncoding::Utf8, "T\u0581r \u0627"},
        {"T\xd6\x81r \xd8\xa7", DataEncoding::CodePage852, "T\u00cd\u00fcr \u011b\u017e"},
        {"\xe2\x82\xac", DataEncoding::CodePage852, "\u00d4\u00e9\u010c"},
        {"\xc3", DataEncoding::Utf8, "\u251c"}, // a sequence cut short: the byte alone
        {std::string("\0\x7f", 2), DataEncoding::Utf8, " \u2302"},
        {std::string("\0\x7f", 2), DataEncoding::CodePage852, " \u2302"},
        {"", DataEncoding::CodePage852, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console::dataAsUtf8(c.bytes, c.encoding), c.shown)
            << c.bytes << (c.encoding == DataEncoding::Utf8 ? " as UTF-8" : " as code page 852");
    }
}

TEST(Display, CodePage852DataIsDrawnByteByByteAndTheTextAfterItAsEver) {
    // The data's bytes each in a cell, though they form UTF-8 sequences; the text after
    // them (here one of its own sequences) by the usual rule, its controls acting.
    console::Screen s = console::makeScreen(20, 2);
    const std::string bytes = "T\xd6\x81\r\xe2\x82\xac: \xc5\x91\r\n";
    console::applyBytes(s, bytes, 7, console::DataEncoding::CodePage852);
    EXPECT_EQ(console::rowText(s, 1), "T\u00cd\u00fc\u266a\u00d4\u00e9\u010c: \u0151");
    EXPECT_EQ(s.y, 2);
    EXPECT_EQ(s.x, 1);
    console::Screen utf8 = console::makeScreen(20, 2);
    console::applyBytes(utf8, bytes, 7, console::DataEncoding::Utf8);
    EXPECT_EQ(console::rowText(utf8, 1), "T\u0581\u266a\u20ac: \u0151");
}

} // namespace
