#include "console/src/keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace console {
// Readable failure messages.
void PrintTo(const Key& k, std::ostream* os) {
    if (k.type == Key::Type::Extended) {
        *os << "extended " << int(k.code);
        return;
    }
    *os << "char";
    for (char c : k.bytes()) *os << ' ' << int(static_cast<unsigned char>(c));
}
} // namespace console

namespace {

using console::characterKey;
using console::extendedKey;
using console::Key;
using console::KeyDecoder;
using Keys = std::vector<Key>;

Key ch(char c) {
    return characterKey(std::string(1, c));
}
Key ext(int code) {
    return extendedKey(static_cast<std::uint8_t>(code));
}

Keys feedWhole(KeyDecoder& d, const std::string& bytes) {
    Keys out;
    d.feed(bytes, out);
    return out;
}

Keys feedBytewise(KeyDecoder& d, const std::string& bytes) {
    Keys out;
    for (char c : bytes) d.feed(std::string_view(&c, 1), out);
    return out;
}

Keys timeOut(KeyDecoder& d) {
    Keys out;
    d.elapsed(KeyDecoder::kEscapeTimeoutMs, out);
    return out;
}

struct Case {
    std::string bytes;
    Keys keys;
};

// Every form the decoder knows, written out by hand.
const std::vector<Case>& sequenceCases() {
    static const std::vector<Case> cases = {
        // cursor and editing keys, CSI and SS3, plain and with modifiers
        {"\x1b[A", {ext(72)}},
        {"\x1b[B", {ext(80)}},
        {"\x1b[C", {ext(77)}},
        {"\x1b[D", {ext(75)}},
        {"\x1b[H", {ext(71)}},
        {"\x1b[F", {ext(79)}},
        {"\x1bOA", {ext(72)}},
        {"\x1bOB", {ext(80)}},
        {"\x1bOC", {ext(77)}},
        {"\x1bOD", {ext(75)}},
        {"\x1bOH", {ext(71)}},
        {"\x1bOF", {ext(79)}},
        {"\x1b[1;2A", {ext(72)}},
        {"\x1b[1;5A", {ext(141)}},
        {"\x1b[1;3A", {ext(152)}},
        {"\x1b[1;2B", {ext(80)}},
        {"\x1b[1;5B", {ext(145)}},
        {"\x1b[1;3B", {ext(160)}},
        {"\x1b[1;2C", {ext(77)}},
        {"\x1b[1;5C", {ext(116)}},
        {"\x1b[1;3C", {ext(157)}},
        {"\x1b[1;2D", {ext(75)}},
        {"\x1b[1;5D", {ext(115)}},
        {"\x1b[1;3D", {ext(155)}},
        {"\x1b[1;2H", {ext(71)}},
        {"\x1b[1;5H", {ext(119)}},
        {"\x1b[1;3H", {ext(151)}},
        {"\x1b[1;2F", {ext(79)}},
        {"\x1b[1;5F", {ext(117)}},
        {"\x1b[1;3F", {ext(159)}},
        {"\x1b[;5C", {ext(116)}},
        {"\x1b[1C", {ext(77)}},
        {"\x1b[1~", {ext(71)}},
        {"\x1b[7~", {ext(71)}},
        {"\x1b[1;5~", {ext(119)}},
        {"\x1b[7;3~", {ext(151)}},
        {"\x1b[2~", {ext(82)}},
        {"\x1b[2;5~", {ext(146)}},
        {"\x1b[2;3~", {ext(162)}},
        {"\x1b[3~", {ext(83)}},
        {"\x1b[3;2~", {ext(83)}},
        {"\x1b[3;5~", {ext(147)}},
        {"\x1b[3;3~", {ext(163)}},
        {"\x1b[4~", {ext(79)}},
        {"\x1b[8~", {ext(79)}},
        {"\x1b[4;5~", {ext(117)}},
        {"\x1b[8;3~", {ext(159)}},
        {"\x1b[5~", {ext(73)}},
        {"\x1b[5;5~", {ext(132)}},
        {"\x1b[5;3~", {ext(153)}},
        {"\x1b[6~", {ext(81)}},
        {"\x1b[6;5~", {ext(118)}},
        {"\x1b[6;3~", {ext(161)}},
        {"\x1b[Z", {ext(15)}},
        // function keys: SS3, CSI with modifier, "~" forms and the console's ESC [ [ form
        {"\x1bOP", {ext(59)}},
        {"\x1bOQ", {ext(60)}},
        {"\x1bOR", {ext(61)}},
        {"\x1bOS", {ext(62)}},
        {"\x1bO2P", {ext(84)}},
        {"\x1bO5Q", {ext(95)}},
        {"\x1bO1;3S", {ext(107)}},
        {"\x1b[P", {ext(59)}},
        {"\x1b[1;2P", {ext(84)}},
        {"\x1b[1;5Q", {ext(95)}},
        {"\x1b[1;3R", {ext(106)}},
        {"\x1b[1;2S", {ext(87)}},
        {"\x1b[11~", {ext(59)}},
        {"\x1b[12~", {ext(60)}},
        {"\x1b[13~", {ext(61)}},
        {"\x1b[14~", {ext(62)}},
        {"\x1b[15~", {ext(63)}},
        {"\x1b[17~", {ext(64)}},
        {"\x1b[18~", {ext(65)}},
        {"\x1b[19~", {ext(66)}},
        {"\x1b[20~", {ext(67)}},
        {"\x1b[21~", {ext(68)}},
        {"\x1b[23~", {ext(133)}},
        {"\x1b[24~", {ext(134)}},
        {"\x1b[15;2~", {ext(88)}},
        {"\x1b[21;2~", {ext(93)}},
        {"\x1b[17;5~", {ext(99)}},
        {"\x1b[21;5~", {ext(103)}},
        {"\x1b[18;3~", {ext(110)}},
        {"\x1b[21;3~", {ext(113)}},
        {"\x1b[23;2~", {ext(135)}},
        {"\x1b[24;2~", {ext(136)}},
        {"\x1b[23;5~", {ext(137)}},
        {"\x1b[24;5~", {ext(138)}},
        {"\x1b[23;3~", {ext(139)}},
        {"\x1b[24;3~", {ext(140)}},
        {"\x1b[[A", {ext(59)}},
        {"\x1b[[B", {ext(60)}},
        {"\x1b[[C", {ext(61)}},
        {"\x1b[[D", {ext(62)}},
        {"\x1b[[E", {ext(63)}},
        // several modifiers: Alt over Ctrl over Shift; Meta counts as Alt
        {"\x1b[1;6C", {ext(116)}},
        {"\x1b[1;7D", {ext(155)}},
        {"\x1b[1;4A", {ext(152)}},
        {"\x1b[1;9A", {ext(152)}},
        {"\x1b[1;8P", {ext(104)}},
        {"\x1b[1;1A", {ext(72)}},
        // keypad in application mode
        {"\x1bOM", {ch('\r')}},
        {"\x1bOX", {ch('=')}},
        {"\x1bOj", {ch('*')}},
        {"\x1bOk", {ch('+')}},
        {"\x1bOl", {ch(',')}},
        {"\x1bOm", {ch('-')}},
        {"\x1bOn", {ch('.')}},
        {"\x1bOo", {ch('/')}},
        {"\x1bOp", {ch('0')}},
        {"\x1bOq", {ch('1')}},
        {"\x1bOr", {ch('2')}},
        {"\x1bOs", {ch('3')}},
        {"\x1bOt", {ch('4')}},
        {"\x1bOu", {ch('5')}},
        {"\x1bOv", {ch('6')}},
        {"\x1bOw", {ch('7')}},
        {"\x1bOx", {ch('8')}},
        {"\x1bOy", {ch('9')}},
        // Alt with the other keys of the main keyboard, shifted or not
        {"\x1b-", {ext(130)}},
        {"\x1b+", {ext(131)}},
        {"\x1b{", {ext(26)}},
        {"\x1b]", {ext(27)}},
        {"\x1b;", {ext(39)}},
        {"\x1b\"", {ext(40)}},
        {"\x1b`", {ext(41)}},
        {"\x1b|", {ext(43)}},
        {"\x1b,", {ext(51)}},
        {"\x1b>", {ext(52)}},
        {"\x1b/", {ext(53)}},
        {"\x1b ", {ext(57)}},
        {"\x1b\r", {ext(28)}},
        {"\x1b\t", {ext(165)}},
        {"\x1b\x7f", {ext(14)}},
        {"\x1b!", {ext(120)}},
        {"\x1b)", {ext(129)}},
        // Alt with digits; the letters have their own test
        {"\x1b"
         "1",
         {ext(120)}},
        {"\x1b"
         "5",
         {ext(124)}},
        {"\x1b"
         "9",
         {ext(128)}},
        {"\x1b"
         "0",
         {ext(129)}},
        // single bytes
        {"a", {ch('a')}},
        {"Z", {ch('Z')}},
        {" ", {ch(' ')}},
        {"[", {ch('[')}},
        {"\r", {ch('\r')}},
        {"\n", {ch('\n')}},
        {"\t", {ch('\t')}},
        {"\x1a", {ch('\x1a')}},
        {"\x13", {ch('\x13')}},
        {"\x19", {ch('\x19')}},
        {"\x04", {ch('\x04')}},
        {"\x01", {ch('\x01')}},
        {"\x7f", {ch('\b')}},
        {"\b", {ch('\b')}},
        {std::string(1, '\0'), {ext(3)}},
        // UTF-8
        {"\xc3\xa9", {characterKey("\xc3\xa9")}},
        {"\xc5\x91", {characterKey("\xc5\x91")}},
        {"\xe2\x82\xac", {characterKey("\xe2\x82\xac")}},
        {"\xf0\x9f\x98\x80", {characterKey("\xf0\x9f\x98\x80")}},
        {"\xef\xbf\xbf", {characterKey("\xef\xbf\xbf")}},
        {"\xf4\x8f\xbf\xbf", {characterKey("\xf4\x8f\xbf\xbf")}},
    };
    return cases;
}

TEST(KeyDecoder, DecodesEveryKnownForm) {
    for (const Case& c : sequenceCases()) {
        KeyDecoder d;
        EXPECT_EQ(feedWhole(d, c.bytes), c.keys) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(d.pending()) << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, ByteByByteDecodesLikeWhole) {
    for (const Case& c : sequenceCases()) {
        KeyDecoder d;
        EXPECT_EQ(feedBytewise(d, c.bytes), c.keys) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(d.pending()) << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, WholeTableInOneStreamKeepsOrder) {
    std::string all;
    Keys expected;
    for (const Case& c : sequenceCases()) {
        all += c.bytes;
        expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
    KeyDecoder whole, bytewise;
    EXPECT_EQ(feedWhole(whole, all), expected);
    EXPECT_EQ(feedBytewise(bytewise, all), expected);
}

TEST(KeyDecoder, AltLettersEitherCase) {
    const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    const int codes[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                         33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const char upper = letters[i];
        const char lower = static_cast<char>(upper - 'A' + 'a');
        // ESC O is also the start of SS3: Alt+O shows only by the time-out.
        if (upper == 'O') continue;
        KeyDecoder d;
        EXPECT_EQ(feedWhole(d, std::string("\x1b") + upper), Keys{ext(codes[i])}) << upper;
        EXPECT_EQ(feedWhole(d, std::string("\x1b") + lower), Keys{ext(codes[i])}) << lower;
    }
    KeyDecoder d;
    EXPECT_EQ(feedWhole(d, "\x1bo"), Keys{ext(24)});
    // ESC [ likewise starts CSI: alone at the time-out it is Alt+[.
    EXPECT_TRUE(feedWhole(d, "\x1b[").empty());
    EXPECT_EQ(timeOut(d), Keys{ext(26)});
    EXPECT_TRUE(feedWhole(d, "\x1bO").empty());
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(timeOut(d), Keys{ext(24)});
}

TEST(KeyDecoder, LoneEscapeNeedsTheTimeOut) {
    KeyDecoder d;
    Keys out;
    d.feed("\x1b", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(d.pending());
    d.elapsed(KeyDecoder::kEscapeTimeoutMs - 1, out);
    EXPECT_TRUE(out.empty());
    d.elapsed(1, out);
    EXPECT_EQ(out, Keys{ch('\x1b')});
    EXPECT_FALSE(d.pending());
    d.elapsed(1000, out); // nothing more to resolve
    EXPECT_EQ(out.size(), 1u);
}

TEST(KeyDecoder, SequenceWithinTheTimeOutIsOneKey) {
    KeyDecoder d;
    Keys out;
    d.feed("\x1b", out);
    d.elapsed(KeyDecoder::kEscapeTimeoutMs - 1, out);
    d.feed("[", out);
    d.elapsed(KeyDecoder::kEscapeTimeoutMs - 1, out); // a byte restarts the wait
    d.feed("A", out);
    EXPECT_EQ(out, Keys{ext(72)});
}

TEST(KeyDecoder, EscapeThenTimeOutThenBracketIsThreeKeys) {
    KeyDecoder d;
    Keys out;
    d.feed("\x1b", out);
    d.elapsed(KeyDecoder::kEscapeTimeoutMs, out);
    d.feed("[A", out);
    EXPECT_EQ(out, (Keys{ch('\x1b'), ch('['), ch('A')}));
}

TEST(KeyDecoder, DoubleEscape) {
    KeyDecoder d;
    EXPECT_EQ(feedWhole(d, "\x1b\x1b"), Keys{ch('\x1b')});
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(timeOut(d), Keys{ch('\x1b')});
    EXPECT_EQ(feedWhole(d, "\x1b\x1b[A"), (Keys{ch('\x1b'), ext(72)}));
    EXPECT_FALSE(d.pending());
}

// Each input gives nothing at all; the "x" after it proves that no byte of it leaked.
TEST(KeyDecoder, UnknownAndMalformedSequencesAreSwallowedWhole) {
    const std::string cases[] = {
        "\x1b[99~",             // unknown "~" number
        "\x1b[200~",            // bracketed paste start
        "\x1b[201~",            // bracketed paste end
        "\x1b[I",               // focus in
        "\x1b[O",               // focus out
        "\x1b[<0;10;20M",       // SGR mouse press
        "\x1b[<0;10;20m",       // SGR mouse release
        "\x1b[M !!",            // X10 mouse report
        "\x1b[M\xff\xc3\xa9",   // X10 mouse report with high bytes
        "\x1b[8;25;80t",        // window size report
        "\x1b[?1;2c",           // device attributes answer
        "\x1b[>0;95;0c",        // secondary device attributes
        "\x1b[1;2;3A",          // three parameters
        "\x1b[2A",              // a count is not a key
        "\x1b[1;0A",            // modifier out of range
        "\x1b[1;17A",           // modifier out of range
        "\x1b[1:2A",            // sub-parameter
        "\x1b[1 A",             // intermediate byte
        "\x1b[~",               // "~" without its number
        "\x1b[E",               // keypad 5
        "\x1bOE",               // keypad 5
        "\x1b[99999999999999A", // huge number
        "\x1b[[Z",              // unknown console form
        "\x1b\x01",             // Alt with a control byte that has no code
        "\x1b\xc3\xa9",         // Alt with a UTF-8 character
    };
    for (const std::string& c : cases) {
        KeyDecoder whole, bytewise;
        EXPECT_EQ(feedWhole(whole, c + "x"), Keys{ch('x')}) << testing::PrintToString(c);
        EXPECT_EQ(feedBytewise(bytewise, c + "x"), Keys{ch('x')}) << testing::PrintToString(c);
    }
}

// A byte that cannot continue a sequence ends it: the sequence is dropped and the byte is
// decoded as the next key.
TEST(KeyDecoder, BrokenSequenceDropsItsBytesAndKeepsTheBreakingOne) {
    const Case cases[] = {
        {"\x1b[1\r", {ch('\r')}},
        {"\x1b[1;\x1b[A", {ext(72)}},
        {"\x1b[\x1bOP", {ext(59)}},
        {"\x1bO\x7f", {ch('\b')}},
        {"\x1b[1;\xc3\xa9", {characterKey("\xc3\xa9")}},
        {"\x1b[[\r", {ch('\r')}},
    };
    for (const Case& c : cases) {
        KeyDecoder whole, bytewise;
        EXPECT_EQ(feedWhole(whole, c.bytes), c.keys) << testing::PrintToString(c.bytes);
        EXPECT_EQ(feedBytewise(bytewise, c.bytes), c.keys) << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, UnfinishedSequenceAtTheTimeOutGivesNothing) {
    const std::string cases[] = {"\x1b[1;", "\x1b[15", "\x1bO5",
                                 "\x1b[M!", "\x1b[[",  "\x1b\xe2\x82"};
    for (const std::string& c : cases) {
        KeyDecoder d;
        EXPECT_TRUE(feedWhole(d, c).empty()) << testing::PrintToString(c);
        EXPECT_TRUE(d.pending()) << testing::PrintToString(c);
        EXPECT_TRUE(timeOut(d).empty()) << testing::PrintToString(c);
        EXPECT_FALSE(d.pending()) << testing::PrintToString(c);
        EXPECT_EQ(feedWhole(d, "y"), Keys{ch('y')}) << testing::PrintToString(c);
    }
}

TEST(KeyDecoder, InvalidUtf8GivesEveryByteAlone) {
    const Case cases[] = {
        {"\xc0\xaf", {ch('\xc0'), ch('\xaf')}},                                 // overlong
        {"\xe0\x80\xaf", {ch('\xe0'), ch('\x80'), ch('\xaf')}},                 // overlong
        {"\xed\xa0\x80", {ch('\xed'), ch('\xa0'), ch('\x80')}},                 // surrogate
        {"\xf4\x90\x80\x80", {ch('\xf4'), ch('\x90'), ch('\x80'), ch('\x80')}}, // too big
        {"\xf5", {ch('\xf5')}},
        {"\xff", {ch('\xff')}},
        {"\x80", {ch('\x80')}},
        {"\xe2\x82"
         "a",
         {ch('\xe2'), ch('\x82'), ch('a')}}, // cut short by another key
        {"\xc3\x1b[A", {ch('\xc3'), ext(72)}},
        {"\xa0\xc3\xa9", {ch('\xa0'), characterKey("\xc3\xa9")}}, // cp852 byte, then UTF-8
    };
    for (const Case& c : cases) {
        KeyDecoder whole, bytewise;
        EXPECT_EQ(feedWhole(whole, c.bytes), c.keys) << testing::PrintToString(c.bytes);
        EXPECT_EQ(feedBytewise(bytewise, c.bytes), c.keys) << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, Utf8CutByTheTimeOutKeepsItsBytes) {
    KeyDecoder d;
    EXPECT_TRUE(feedWhole(d, "\xf0\x9f\x98").empty());
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(timeOut(d), (Keys{ch('\xf0'), ch('\x9f'), ch('\x98')}));
}

TEST(KeyDecoder, RunawaySequenceIsDroppedToItsEnd) {
    KeyDecoder d;
    Keys out;
    d.feed("\x1b[", out);
    for (int i = 0; i < 10000; ++i) d.feed(i % 2 ? ";" : "1", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(d.pending());
    d.feed("Ax\x1b[B", out);
    EXPECT_EQ(out, (Keys{ch('x'), ext(80)}));
    EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, RunawaySequenceEndsAtTheTimeOutOrABreakingByte) {
    const std::string runaway = "\x1b[" + std::string(100, '1');
    KeyDecoder d;
    EXPECT_TRUE(feedWhole(d, runaway).empty());
    EXPECT_TRUE(timeOut(d).empty());
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(feedWhole(d, "1"), Keys{ch('1')}); // no longer inside the sequence

    KeyDecoder e;
    EXPECT_EQ(feedWhole(e, runaway + "\x1b[A"), Keys{ext(72)});
}

TEST(KeyHelpers, BuildKeys) {
    const Key e = characterKey("\xe2\x82\xac");
    EXPECT_EQ(e.type, Key::Type::Character);
    EXPECT_EQ(e.bytes(), "\xe2\x82\xac");
    const Key up = extendedKey(72);
    EXPECT_EQ(up.type, Key::Type::Extended);
    EXPECT_EQ(up.code, 72);
    EXPECT_NE(characterKey("H"), extendedKey('H'));
}

} // namespace
