#include "console/keys.h"
#include "console/src/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/keys_in_tests.h"

namespace {

using console::characterKey;
using console::extendedKey;
using console::Key;
using console::KeyDecoder;
using Keys = std::vector<Key>;
namespace pc = console::pc;

using support::ch;
using support::ext;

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
        {"\x1b[A", {ext(pc::kUp)}},
        {"\x1b[B", {ext(pc::kDown)}},
        {"\x1b[C", {ext(pc::kRight)}},
        {"\x1b[D", {ext(pc::kLeft)}},
        {"\x1b[H", {ext(pc::kHome)}},
        {"\x1b[F", {ext(pc::kEnd)}},
        {"\x1bOA", {ext(pc::kUp)}},
        {"\x1bOB", {ext(pc::kDown)}},
        {"\x1bOC", {ext(pc::kRight)}},
        {"\x1bOD", {ext(pc::kLeft)}},
        {"\x1bOH", {ext(pc::kHome)}},
        {"\x1bOF", {ext(pc::kEnd)}},
        {"\x1b[1;2A", {ext(pc::kUp)}},
        {"\x1b[1;5A", {ext(pc::kCtrlUp)}},
        {"\x1b[1;3A", {ext(pc::kAltUp)}},
        {"\x1b[1;2B", {ext(pc::kDown)}},
        {"\x1b[1;5B", {ext(pc::kCtrlDown)}},
        {"\x1b[1;3B", {ext(pc::kAltDown)}},
        {"\x1b[1;2C", {ext(pc::kRight)}},
        {"\x1b[1;5C", {ext(pc::kCtrlRight)}},
        {"\x1b[1;3C", {ext(pc::kAltRight)}},
        {"\x1b[1;2D", {ext(pc::kLeft)}},
        {"\x1b[1;5D", {ext(pc::kCtrlLeft)}},
        {"\x1b[1;3D", {ext(pc::kAltLeft)}},
        {"\x1b[1;2H", {ext(pc::kHome)}},
        {"\x1b[1;5H", {ext(pc::kCtrlHome)}},
        {"\x1b[1;3H", {ext(pc::kAltHome)}},
        {"\x1b[1;2F", {ext(pc::kEnd)}},
        {"\x1b[1;5F", {ext(pc::kCtrlEnd)}},
        {"\x1b[1;3F", {ext(pc::kAltEnd)}},
        {"\x1b[;5C", {ext(pc::kCtrlRight)}},
        {"\x1b[1C", {ext(pc::kRight)}},
        {"\x1b[1~", {ext(pc::kHome)}},
        {"\x1b[7~", {ext(pc::kHome)}},
        {"\x1b[1;5~", {ext(pc::kCtrlHome)}},
        {"\x1b[7;3~", {ext(pc::kAltHome)}},
        {"\x1b[2~", {ext(pc::kInsert)}},
        {"\x1b[2;5~", {ext(pc::kCtrlInsert)}},
        {"\x1b[2;3~", {ext(pc::kAltInsert)}},
        {"\x1b[3~", {ext(pc::kDelete)}},
        {"\x1b[3;2~", {ext(pc::kDelete)}},
        {"\x1b[3;5~", {ext(pc::kCtrlDelete)}},
        {"\x1b[3;3~", {ext(pc::kAltDelete)}},
        {"\x1b[4~", {ext(pc::kEnd)}},
        {"\x1b[8~", {ext(pc::kEnd)}},
        {"\x1b[4;5~", {ext(pc::kCtrlEnd)}},
        {"\x1b[8;3~", {ext(pc::kAltEnd)}},
        {"\x1b[5~", {ext(pc::kPageUp)}},
        {"\x1b[5;5~", {ext(pc::kCtrlPageUp)}},
        {"\x1b[5;3~", {ext(pc::kAltPageUp)}},
        {"\x1b[6~", {ext(pc::kPageDown)}},
        {"\x1b[6;5~", {ext(pc::kCtrlPageDown)}},
        {"\x1b[6;3~", {ext(pc::kAltPageDown)}},
        {"\x1b[Z", {ext(pc::kShiftTab)}},
        {"\x1b[1;5Z", {ext(pc::kShiftTab)}}, // Ctrl+Shift+Tab: no code of its own
        {"\x1b[1;3Z", {ext(pc::kAltTab)}},   // Alt+Shift+Tab: Alt over Shift, as Alt+Tab
        // function keys: SS3, CSI with modifier, "~" forms and the console's ESC [ [ form
        {"\x1bOP", {ext(pc::kF1)}},
        {"\x1bOQ", {ext(pc::kF2)}},
        {"\x1bOR", {ext(pc::kF3)}},
        {"\x1bOS", {ext(pc::kF4)}},
        {"\x1bO2P", {ext(pc::kShiftF1)}},
        {"\x1bO5Q", {ext(pc::kCtrlF2)}},
        {"\x1bO1;3S", {ext(pc::kAltF4)}},
        {"\x1b[P", {ext(pc::kF1)}},
        {"\x1b[1;2P", {ext(pc::kShiftF1)}},
        {"\x1b[1;5Q", {ext(pc::kCtrlF2)}},
        {"\x1b[1;3R", {ext(pc::kAltF3)}},
        {"\x1b[1;2S", {ext(pc::kShiftF4)}},
        {"\x1b[11~", {ext(pc::kF1)}},
        {"\x1b[12~", {ext(pc::kF2)}},
        {"\x1b[13~", {ext(pc::kF3)}},
        {"\x1b[14~", {ext(pc::kF4)}},
        {"\x1b[15~", {ext(pc::kF5)}},
        {"\x1b[17~", {ext(pc::kF6)}},
        {"\x1b[18~", {ext(pc::kF7)}},
        {"\x1b[19~", {ext(pc::kF8)}},
        {"\x1b[20~", {ext(pc::kF9)}},
        {"\x1b[21~", {ext(pc::kF10)}},
        {"\x1b[23~", {ext(pc::kF11)}},
        {"\x1b[24~", {ext(pc::kF12)}},
        {"\x1b[15;2~", {ext(pc::kShiftF5)}},
        {"\x1b[21;2~", {ext(pc::kShiftF10)}},
        {"\x1b[17;5~", {ext(pc::kCtrlF6)}},
        {"\x1b[21;5~", {ext(pc::kCtrlF10)}},
        {"\x1b[18;3~", {ext(pc::kAltF7)}},
        {"\x1b[21;3~", {ext(pc::kAltF10)}},
        {"\x1b[23;2~", {ext(pc::kShiftF11)}},
        {"\x1b[24;2~", {ext(pc::kShiftF12)}},
        {"\x1b[23;5~", {ext(pc::kCtrlF11)}},
        {"\x1b[24;5~", {ext(pc::kCtrlF12)}},
        {"\x1b[23;3~", {ext(pc::kAltF11)}},
        {"\x1b[24;3~", {ext(pc::kAltF12)}},
        {"\x1b[[A", {ext(pc::kF1)}},
        {"\x1b[[B", {ext(pc::kF2)}},
        {"\x1b[[C", {ext(pc::kF3)}},
        {"\x1b[[D", {ext(pc::kF4)}},
        {"\x1b[[E", {ext(pc::kF5)}},
        // several modifiers: Alt over Ctrl over Shift; Meta counts as Alt
        {"\x1b[1;6C", {ext(pc::kCtrlRight)}},
        {"\x1b[1;7D", {ext(pc::kAltLeft)}},
        {"\x1b[1;4A", {ext(pc::kAltUp)}},
        {"\x1b[1;9A", {ext(pc::kAltUp)}},
        {"\x1b[1;8P", {ext(pc::kAltF1)}},
        {"\x1b[1;1A", {ext(pc::kUp)}},
        // modifier 16, every bit (Shift, Alt, Ctrl, Meta): Alt, in each form
        {"\x1b[1;16A", {ext(pc::kAltUp)}},
        {"\x1b[5;16~", {ext(pc::kAltPageUp)}},
        {"\x1bO16P", {ext(pc::kAltF1)}},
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
        {"\x1b-", {ext(pc::kAltMinus)}},
        {"\x1b+", {ext(pc::kAltEquals)}},
        {"\x1b{", {ext(pc::kAltLeftBracket)}},
        {"\x1b]", {ext(pc::kAltRightBracket)}},
        {"\x1b;", {ext(pc::kAltSemicolon)}},
        {"\x1b\"", {ext(pc::kAltQuote)}},
        {"\x1b`", {ext(pc::kAltBackquote)}},
        {"\x1b|", {ext(pc::kAltBackslash)}},
        {"\x1b,", {ext(pc::kAltComma)}},
        {"\x1b>", {ext(pc::kAltPeriod)}},
        {"\x1b/", {ext(pc::kAltSlash)}},
        {"\x1b ", {ext(pc::kAltSpace)}},
        {"\x1b\r", {ext(pc::kAltEnter)}},
        {"\x1b\t", {ext(pc::kAltTab)}},
        {"\x1b\x7f", {ext(pc::kAltBackspace)}},
        {"\x1b!", {ext(pc::kAlt1)}},
        {"\x1b)", {ext(pc::kAlt0)}},
        // Alt with digits; the letters have their own test
        {"\x1b"
         "1",
         {ext(pc::kAlt1)}},
        {"\x1b"
         "5",
         {ext(pc::kAlt5)}},
        {"\x1b"
         "9",
         {ext(pc::kAlt9)}},
        {"\x1b"
         "0",
         {ext(pc::kAlt0)}},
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
        {std::string(1, '\0'), {ext(pc::kCtrlAt)}},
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

// Ctrl with each function key in the "~" form: the PC's own code for it, written here as
// the number the PC gives (not through the names the decoder uses).
TEST(KeyDecoder, CtrlFunctionKeysInTildeFormGiveTheirOwnCodes) {
    const Case cases[] = {
        {"\x1b[11;5~", {extendedKey(94)}},  {"\x1b[12;5~", {extendedKey(95)}},  // F1, F2
        {"\x1b[13;5~", {extendedKey(96)}},  {"\x1b[14;5~", {extendedKey(97)}},  // F3, F4
        {"\x1b[15;5~", {extendedKey(98)}},  {"\x1b[17;5~", {extendedKey(99)}},  // F5, F6
        {"\x1b[18;5~", {extendedKey(100)}}, {"\x1b[19;5~", {extendedKey(101)}}, // F7, F8
        {"\x1b[20;5~", {extendedKey(102)}}, {"\x1b[21;5~", {extendedKey(103)}}, // F9, F10
        {"\x1b[23;5~", {extendedKey(137)}}, {"\x1b[24;5~", {extendedKey(138)}}, // F11, F12
    };
    for (const Case& c : cases) {
        KeyDecoder whole, bytewise;
        EXPECT_EQ(feedWhole(whole, c.bytes), c.keys) << testing::PrintToString(c.bytes);
        EXPECT_EQ(feedBytewise(bytewise, c.bytes), c.keys) << testing::PrintToString(c.bytes);
    }
}

TEST(KeyDecoder, AltLettersEitherCase) {
    const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
    const pc::Code codes[] = {pc::kAltQ, pc::kAltW, pc::kAltE, pc::kAltR, pc::kAltT, pc::kAltY,
                              pc::kAltU, pc::kAltI, pc::kAltO, pc::kAltP, pc::kAltA, pc::kAltS,
                              pc::kAltD, pc::kAltF, pc::kAltG, pc::kAltH, pc::kAltJ, pc::kAltK,
                              pc::kAltL, pc::kAltZ, pc::kAltX, pc::kAltC, pc::kAltV, pc::kAltB,
                              pc::kAltN, pc::kAltM};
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
    EXPECT_EQ(feedWhole(d, "\x1bo"), Keys{ext(pc::kAltO)});
    // ESC [ likewise starts CSI: alone at the time-out it is Alt+[.
    EXPECT_TRUE(feedWhole(d, "\x1b[").empty());
    EXPECT_EQ(timeOut(d), Keys{ext(pc::kAltLeftBracket)});
    EXPECT_TRUE(feedWhole(d, "\x1bO").empty());
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(timeOut(d), Keys{ext(pc::kAltO)});
}

// Alt with a key that has no PC code of its own is no key lost: Alt+Ctrl with a letter
// (ESC and a control byte 1..26) gives the letter's code, every other character code 0,
// since the terminal does not tell which key sent it. The "x" after it shows that no
// byte of it leaked.
TEST(KeyDecoder, AltWithoutACodeOfItsOwn) {
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<Case> cases;
    for (char letter : letters) {
        const std::string ctrl(1, static_cast<char>(letter - 'A' + 1));
        KeyDecoder d; // Alt with the letter (ESC O at the time-out)
        Keys alt = feedWhole(d, "\x1b" + std::string(1, letter));
        if (alt.empty()) alt = timeOut(d);
        // Ctrl+H, Ctrl+I and Ctrl+M are Backspace, Tab and Enter, which have their codes.
        if (letter == 'H') alt = {ext(pc::kAltBackspace)};
        if (letter == 'I') alt = {ext(pc::kAltTab)};
        if (letter == 'M') alt = {ext(pc::kAltEnter)};
        cases.push_back({"\x1b" + ctrl, alt});
    }
    const Key none = extendedKey(0);
    for (const std::string& bytes : {
             std::string("\x1b\xc3\xa9", 3),     // e acute
             std::string("\x1b\xc5\x91", 3),     // o double acute
             std::string("\x1b\xe2\x82\xac", 4), // euro sign
             std::string("\x1b\xf0\x9f\x98\x80", 5),
             std::string("\x1b\x00", 2), // NUL: Ctrl+Space, Ctrl+@
             std::string("\x1b\x1c", 2), std::string("\x1b\x1d", 2), std::string("\x1b\x1e", 2),
             std::string("\x1b\x1f", 2),
             std::string("\x1b\xa0", 2), // a byte that starts no UTF-8 sequence
         })
        cases.push_back({bytes, {none}});
    for (const Case& c : cases) {
        KeyDecoder whole, bytewise;
        Keys expected = c.keys;
        expected.push_back(ch('x'));
        EXPECT_EQ(feedWhole(whole, c.bytes + "x"), expected) << testing::PrintToString(c.bytes);
        EXPECT_EQ(feedBytewise(bytewise, c.bytes + "x"), expected)
            << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(cases[0].keys, Keys{ext(pc::kAltA)}); // Alt+Ctrl+A: 30, as the PC gives it
    EXPECT_EQ(cases[9].keys, Keys{ext(pc::kAltJ)}); // Ctrl+J: line feed, no key of its own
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
    EXPECT_EQ(out, Keys{ext(pc::kUp)});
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
    EXPECT_EQ(feedWhole(d, "\x1b\x1b[A"), (Keys{ch('\x1b'), ext(pc::kUp)}));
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
        {"\x1b[1;\x1b[A", {ext(pc::kUp)}},
        {"\x1b[\x1bOP", {ext(pc::kF1)}},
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
        {"\xc3\x1b[A", {ch('\xc3'), ext(pc::kUp)}},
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
    EXPECT_EQ(out, (Keys{ch('x'), ext(pc::kDown)}));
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
    EXPECT_EQ(feedWhole(e, runaway + "\x1b[A"), Keys{ext(pc::kUp)});
}

} // namespace
