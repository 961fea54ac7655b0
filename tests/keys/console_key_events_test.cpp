/*
 * Turns Windows console key events into keys through ConsoleKeyTranslator and holds the results
 * against what KeyDecoder makes of the bytes xterm sends for the same press. One table of presses
 * feeds both sides: the event goes to a fresh translator, the bytes, where a row has them, to a
 * fresh decoder, and both must give the row's keys. Two further tests build events and sequences
 * from compact key tables and take the decoder's answer as the expected one. The rest cover
 * releases, repeat counts, surrogate pairs and Alt numbers, where one translator sees several
 * events and their order can matter.
 */
#include "console/keys.h"
#include "console/src/key_decoder.h"
#include "console/src/win32_key_events.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/keys_in_tests.h"

namespace {

using console::characterKey;
using console::ConsoleKeyEvent;
using console::ConsoleKeyTranslator;
using console::extendedKey;
using console::Key;
using console::KeyDecoder;
using Keys = std::vector<Key>;
namespace pc = console::pc;

// The state bits of an event under short names. They are or-ed together, so one event can carry
// modifiers, locks and the enhanced flag at once.
constexpr std::uint32_t kRAlt = ConsoleKeyEvent::kRightAltPressed;
constexpr std::uint32_t kLAlt = ConsoleKeyEvent::kLeftAltPressed;
constexpr std::uint32_t kRCtrl = ConsoleKeyEvent::kRightCtrlPressed;
constexpr std::uint32_t kLCtrl = ConsoleKeyEvent::kLeftCtrlPressed;
constexpr std::uint32_t kShift = ConsoleKeyEvent::kShiftPressed;
constexpr std::uint32_t kNumLock = ConsoleKeyEvent::kNumLockOn;
constexpr std::uint32_t kScrollLock = ConsoleKeyEvent::kScrollLockOn;
constexpr std::uint32_t kCapsLock = ConsoleKeyEvent::kCapsLockOn;
// Tells apart keys that share a scan code: Enter is 0x1C both on the main keyboard and on the
// keypad, and the keypad's one carries this bit. The grey cursor block, keypad / and right Ctrl
// have it too.
constexpr std::uint32_t kEnh = ConsoleKeyEvent::kEnhancedKey;
// Both bits together let the character through: AltGr+Q gives the backslash. Right Alt without the
// Ctrl bit counts as plain Alt, so there X gives the Alt+X code.
constexpr std::uint32_t kAltGr = kRAlt | kLCtrl; // as Windows reports it

using support::down;
using support::up;

using support::ch;
using support::ext;

// Collects the keys of all the events in one list. The translator belongs to the caller, so what
// it holds after one call, such as half of a surrogate pair, is still there in the next.
Keys translate(ConsoleKeyTranslator& t, const std::vector<ConsoleKeyEvent>& events) {
    Keys out;
    for (const ConsoleKeyEvent& e : events) t.translate(e, out);
    return out;
}

// What the terminal decoder makes of the bytes a terminal (xterm) sends for a key.
Keys decodeTerminal(const std::string& bytes) {
    // A new decoder for each call, so an unfinished sequence from one row cannot swallow the start
    // of the next.
    KeyDecoder d;
    Keys out;
    d.feed(bytes, out);
    // Needed for bytes that may also begin something longer: a lone ESC, ESC O and ESC [ give
    // nothing from feed alone and become Escape, Alt+O and Alt+[ when the wait runs out. Without
    // this line the Escape rows would come back empty.
    d.elapsed(KeyDecoder::kEscapeTimeoutMs, out);
    return out;
}

// One row of the table: an event, the keys it must give and the terminal's bytes for it. The key
// member just labels the row in a failure message.
struct Press {
    const char* key;
    ConsoleKeyEvent event;
    // Empty where the press must give nothing, as for a modifier alone.
    Keys keys;
    // No value means there is nothing to compare, which is not the same as bytes that give no key:
    // keypad 5 with Num Lock off has bytes and an empty key list. A std::string, because Ctrl+2
    // sends a NUL byte.
    std::optional<std::string> terminal; // the same press on a terminal, where it has one
};

// Key presses as the Windows console reports them (US layout, Hungarian for the accented
// letters and AltGr), with the keys they must give.
const std::vector<Press>& presses() {
    using namespace std::string_literals;
    // Built at the first call and kept, so the returned reference stays valid. Two spellings
    // matter when adding rows: "\0"s keeps its NUL, where a plain "\0" would become an empty
    // string, and Alt+1 is "\x1b\x31" because "\x1b1" would be read as one hex escape. The same
    // holds for a letter a to f after \x1b.
    static const std::vector<Press> table = {
        // characters
        {"a", down(0x41, 0x1E, u'a'), {ch('a')}, "a"},
        {"Shift+A", down(0x41, 0x1E, u'A', kShift), {ch('A')}, "A"},
        {"A, Caps Lock on", down(0x41, 0x1E, u'A', kCapsLock), {ch('A')}, "A"},
        {"1", down(0x31, 0x02, u'1'), {ch('1')}, "1"},
        {"Space", down(0x20, 0x39, u' '), {ch(' ')}, " "},
        {"keypad 8, Num Lock on", down(0x68, 0x48, u'8', kNumLock), {ch('8')}, "8"},
        {"keypad ., Num Lock on", down(0x6E, 0x53, u'.', kNumLock), {ch('.')}, "."},
        {"keypad *", down(0x6A, 0x37, u'*'), {ch('*')}, "*"},
        {"Hungarian a acute", down(0xDE, 0x28, u'\u00E1'), {characterKey("\xc3\xa1")}, "\xc3\xa1"},
        {"Hungarian o double acute",
         down(0xDB, 0x1A, u'\u0150', kShift),
         {characterKey("\xc5\x90")},
         "\xc5\x90"},
        {"injected character", down(0xE7, 0, u'\u00E9'), {characterKey("\xc3\xa9")}, "\xc3\xa9"},
        {"AltGr+U (euro)",
         down(0x55, 0x16, u'\u20AC', kAltGr),
         {characterKey("\xe2\x82\xac")},
         "\xe2\x82\xac"},
        {"AltGr+Q (backslash)", down(0x51, 0x10, u'\\', kAltGr), {ch('\\')}, "\\"},
        {"AltGr+F1, no character", down(0x70, 0x3B, 0, kAltGr), {ext(pc::kAltF1)}, "\x1b[1;3P"},

        // the keys with a control character
        {"Enter", down(0x0D, 0x1C, u'\r'), {ch('\r')}, "\r"},
        {"keypad Enter", down(0x0D, 0x1C, u'\r', kEnh), {ch('\r')}, "\x1bOM"},
        {"keypad /", down(0x6F, 0x35, u'/', kEnh), {ch('/')}, "\x1bOo"},
        {"Ctrl+Enter", down(0x0D, 0x1C, u'\n', kLCtrl), {ch('\n')}, "\n"},
        {"Tab", down(0x09, 0x0F, u'\t'), {ch('\t')}, "\t"},
        {"Ctrl+Tab", down(0x09, 0x0F, u'\t', kLCtrl), {ch('\t')}, "\t"},
        {"Shift+Tab", down(0x09, 0x0F, u'\t', kShift), {ext(pc::kShiftTab)}, "\x1b[Z"},
        {"Backspace", down(0x08, 0x0E, u'\b'), {ch('\b')}, "\x7f"},
        {"Ctrl+Backspace", down(0x08, 0x0E, 0x7F, kLCtrl), {ch('\b')}, "\b"},
        {"injected DEL", down(0xE7, 0, 0x7F), {ch('\b')}, "\x7f"},
        {"Escape", down(0x1B, 0x01, 0x1B), {ch('\x1b')}, "\x1b"},
        {"Escape, no character", down(0x1B, 0x01, 0), {ch('\x1b')}, "\x1b"},
        {"Ctrl+A", down(0x41, 0x1E, 1, kLCtrl), {ch('\x01')}, "\x01"},
        {"Ctrl+Shift+Z", down(0x5A, 0x2C, 26, kRCtrl | kShift), {ch('\x1a')}, "\x1a"},
        {"Ctrl+[", down(0xDB, 0x1A, 0x1B, kLCtrl), {ch('\x1b')}, "\x1b"},
        {"Ctrl+2", down(0x32, 0x03, 0, kLCtrl), {ext(pc::kCtrlAt)}, "\0"s},
        {"Ctrl+@", down(0x32, 0x03, 0, kLCtrl | kShift), {ext(pc::kCtrlAt)}, "\0"s},
        {"Ctrl+Space, no character", down(0x20, 0x39, 0, kLCtrl), {ext(pc::kCtrlAt)}, "\0"s},
        {"Ctrl+1, no character", down(0x31, 0x02, 0, kLCtrl), {}, std::nullopt},

        // cursor and editing keys: the grey block, and the keypad with Num Lock off
        {"Up", down(0x26, 0x48, 0, kEnh), {ext(pc::kUp)}, "\x1b[A"},
        {"Down", down(0x28, 0x50, 0, kEnh), {ext(pc::kDown)}, "\x1b[B"},
        {"Right", down(0x27, 0x4D, 0, kEnh), {ext(pc::kRight)}, "\x1b[C"},
        {"Left", down(0x25, 0x4B, 0, kEnh), {ext(pc::kLeft)}, "\x1b[D"},
        {"Home", down(0x24, 0x47, 0, kEnh), {ext(pc::kHome)}, "\x1b[H"},
        {"End", down(0x23, 0x4F, 0, kEnh), {ext(pc::kEnd)}, "\x1b[F"},
        {"Page Up", down(0x21, 0x49, 0, kEnh), {ext(pc::kPageUp)}, "\x1b[5~"},
        {"Page Down", down(0x22, 0x51, 0, kEnh), {ext(pc::kPageDown)}, "\x1b[6~"},
        {"Insert", down(0x2D, 0x52, 0, kEnh), {ext(pc::kInsert)}, "\x1b[2~"},
        {"Delete", down(0x2E, 0x53, 0, kEnh), {ext(pc::kDelete)}, "\x1b[3~"},
        {"Shift+Up", down(0x26, 0x48, 0, kShift | kEnh), {ext(pc::kUp)}, "\x1b[1;2A"},
        {"Ctrl+Up", down(0x26, 0x48, 0, kLCtrl | kEnh), {ext(pc::kCtrlUp)}, "\x1b[1;5A"},
        {"Alt+Up", down(0x26, 0x48, 0, kLAlt | kEnh), {ext(pc::kAltUp)}, "\x1b[1;3A"},
        {"Ctrl+Left", down(0x25, 0x4B, 0, kRCtrl | kEnh), {ext(pc::kCtrlLeft)}, "\x1b[1;5D"},
        {"Ctrl+Right", down(0x27, 0x4D, 0, kLCtrl | kEnh), {ext(pc::kCtrlRight)}, "\x1b[1;5C"},
        {"Alt+Left", down(0x25, 0x4B, 0, kLAlt | kEnh), {ext(pc::kAltLeft)}, "\x1b[1;3D"},
        {"Ctrl+Home", down(0x24, 0x47, 0, kLCtrl | kEnh), {ext(pc::kCtrlHome)}, "\x1b[1;5H"},
        {"Ctrl+End", down(0x23, 0x4F, 0, kLCtrl | kEnh), {ext(pc::kCtrlEnd)}, "\x1b[1;5F"},
        {"Ctrl+Page Up", down(0x21, 0x49, 0, kLCtrl | kEnh), {ext(pc::kCtrlPageUp)}, "\x1b[5;5~"},
        {"Alt+Page Down", down(0x22, 0x51, 0, kLAlt | kEnh), {ext(pc::kAltPageDown)}, "\x1b[6;3~"},
        {"Ctrl+Delete", down(0x2E, 0x53, 0, kLCtrl | kEnh), {ext(pc::kCtrlDelete)}, "\x1b[3;5~"},
        {"Ctrl+Shift+Down",
         down(0x28, 0x50, 0, kLCtrl | kShift | kEnh),
         {ext(pc::kCtrlDown)},
         "\x1b[1;6B"},
        {"keypad 8, Num Lock off", down(0x26, 0x48, 0), {ext(pc::kUp)}, "\x1b[A"},
        {"Shift+keypad 8, Num Lock on",
         down(0x26, 0x48, 0, kShift | kNumLock),
         {ext(pc::kUp)},
         "\x1b[1;2A"},
        {"keypad 0, Num Lock off", down(0x2D, 0x52, 0), {ext(pc::kInsert)}, "\x1b[2~"},
        {"keypad 5, Num Lock off", down(0x0C, 0x4C, 0), {}, "\x1b[E"},

        // function keys
        {"F1", down(0x70, 0x3B, 0), {ext(pc::kF1)}, "\x1bOP"},
        {"Shift+F1", down(0x70, 0x3B, 0, kShift), {ext(pc::kShiftF1)}, "\x1b[1;2P"},
        {"Ctrl+F1", down(0x70, 0x3B, 0, kLCtrl), {ext(pc::kCtrlF1)}, "\x1b[1;5P"},
        {"Alt+F1", down(0x70, 0x3B, 0, kLAlt), {ext(pc::kAltF1)}, "\x1b[1;3P"},
        {"F4", down(0x73, 0x3E, 0), {ext(pc::kF4)}, "\x1bOS"},
        {"F5", down(0x74, 0x3F, 0), {ext(pc::kF5)}, "\x1b[15~"},
        {"Ctrl+F7", down(0x76, 0x41, 0, kRCtrl), {ext(pc::kCtrlF7)}, "\x1b[18;5~"},
        {"F10", down(0x79, 0x44, 0), {ext(pc::kF10)}, "\x1b[21~"},
        {"Shift+F10", down(0x79, 0x44, 0, kShift), {ext(pc::kShiftF10)}, "\x1b[21;2~"},
        {"F11", down(0x7A, 0x57, 0), {ext(pc::kF11)}, "\x1b[23~"},
        {"Shift+F11", down(0x7A, 0x57, 0, kShift), {ext(pc::kShiftF11)}, "\x1b[23;2~"},
        {"Alt+F11", down(0x7A, 0x57, 0, kLAlt), {ext(pc::kAltF11)}, "\x1b[23;3~"},
        {"F12", down(0x7B, 0x58, 0), {ext(pc::kF12)}, "\x1b[24~"},
        {"Ctrl+F12", down(0x7B, 0x58, 0, kLCtrl), {ext(pc::kCtrlF12)}, "\x1b[24;5~"},
        {"Ctrl+Alt+F12", down(0x7B, 0x58, 0, kLCtrl | kLAlt), {ext(pc::kAltF12)}, "\x1b[24;7~"},

        // Alt with the main keyboard
        {"Alt+X", down(0x58, 0x2D, u'x', kLAlt), {ext(pc::kAltX)}, "\x1bx"},
        {"Alt+Shift+X", down(0x58, 0x2D, u'X', kLAlt | kShift), {ext(pc::kAltX)}, "\x1bX"},
        {"Alt+Q", down(0x51, 0x10, u'q', kLAlt), {ext(pc::kAltQ)}, "\x1bq"},
        {"Alt+M", down(0x4D, 0x32, u'm', kLAlt), {ext(pc::kAltM)}, "\x1bm"},
        {"Alt+1", down(0x31, 0x02, u'1', kLAlt), {ext(pc::kAlt1)}, "\x1b\x31"},
        {"Alt+0", down(0x30, 0x0B, u'0', kLAlt), {ext(pc::kAlt0)}, "\x1b\x30"},
        {"Alt+=", down(0xBB, 0x0D, u'=', kLAlt), {ext(pc::kAltEquals)}, "\x1b="},
        {"Alt+;", down(0xBA, 0x27, u';', kLAlt), {ext(pc::kAltSemicolon)}, "\x1b;"},
        {"Alt+/", down(0xBF, 0x35, u'/', kLAlt), {ext(pc::kAltSlash)}, "\x1b/"},
        {"Alt+`", down(0xC0, 0x29, u'`', kLAlt), {ext(pc::kAltBackquote)}, "\x1b`"},
        {"Alt+Enter", down(0x0D, 0x1C, u'\r', kLAlt), {ext(pc::kAltEnter)}, "\x1b\r"},
        {"Alt+keypad Enter", down(0x0D, 0x1C, u'\r', kLAlt | kEnh), {ext(pc::kAltEnter)}, "\x1b\r"},
        {"Alt+Backspace", down(0x08, 0x0E, u'\b', kLAlt), {ext(pc::kAltBackspace)}, "\x1b\x7f"},
        {"Alt+Tab", down(0x09, 0x0F, u'\t', kLAlt), {ext(pc::kAltTab)}, "\x1b\t"},
        {"Alt+Space", down(0x20, 0x39, u' ', kLAlt), {ext(pc::kAltSpace)}, "\x1b "},
        {"Right Alt+X, no AltGr", down(0x58, 0x2D, u'x', kRAlt), {ext(pc::kAltX)}, "\x1bx"},
        {"Alt+accented letter",
         down(0xDE, 0x28, u'\u00E1', kLAlt),
         {ext(pc::kAltQuote)},
         std::nullopt},
        // no scan code (a character injected by another program): code 0, as a terminal
        // gives it for a character without a code
        {"Alt+injected character",
         down(0xE7, 0, u'\u00E9', kLAlt),
         {extendedKey(0)},
         "\x1b\xc3\xa9"},
        {"Alt+injected key, no character", down(0xFF, 0, 0, kLAlt), {extendedKey(0)}, std::nullopt},
        {"Ctrl+Alt+A", down(0x41, 0x1E, 0, kLCtrl | kLAlt), {ext(pc::kAltA)}, "\x1b\x01"},
        {"Ctrl+Alt+J", down(0x4A, 0x24, 0, kLCtrl | kLAlt), {ext(pc::kAltJ)}, "\x1b\n"},
        // without a PC code of their own: the scan code
        {"Alt+Escape", down(0x1B, 0x01, 0x1B, kLAlt), {ext(pc::kAltEscape)}, std::nullopt},
        {"Alt+keypad *",
         down(0x6A, 0x37, u'*', kLAlt),
         {ext(pc::kAltKeypadAsterisk)},
         std::nullopt},
        {"Alt+keypad -",
         down(0x6D, 0x4A, u'-', kLAlt | kNumLock),
         {ext(pc::kAltKeypadMinus)},
         std::nullopt},

        // modifiers and locks alone
        {"Shift", down(0x10, 0x2A, 0, kShift), {}, std::nullopt},
        {"right Shift", down(0x10, 0x36, 0, kShift), {}, std::nullopt},
        {"Ctrl", down(0x11, 0x1D, 0, kLCtrl), {}, std::nullopt},
        {"right Ctrl", down(0x11, 0x1D, 0, kRCtrl | kEnh), {}, std::nullopt},
        {"Alt", down(0x12, 0x38, 0, kLAlt), {}, std::nullopt},
        {"AltGr", down(0x12, 0x38, 0, kAltGr | kEnh), {}, std::nullopt},
        {"Caps Lock", down(0x14, 0x3A, 0, kCapsLock), {}, std::nullopt},
        {"Num Lock", down(0x90, 0x45, 0, kNumLock | kEnh), {}, std::nullopt},
        {"Scroll Lock", down(0x91, 0x46, 0, kScrollLock), {}, std::nullopt},
        {"left Windows key", down(0x5B, 0x5B, 0, kEnh), {}, std::nullopt},
        {"right Windows key", down(0x5C, 0x5C, 0, kEnh), {}, std::nullopt},
        {"Alt with Shift", down(0x10, 0x2A, 0, kLAlt | kShift), {}, std::nullopt},
        {"Pause", down(0x13, 0x45, 0), {}, std::nullopt},
    };
    return table;
}

// Each row gets its own translator, so its result cannot depend on the rows before it and a
// failure points at that row alone.
TEST(ConsoleKeyTranslator, RecordedPresses) {
    for (const Press& p : presses()) {
        ConsoleKeyTranslator t;
        EXPECT_EQ(translate(t, {p.event}), p.keys) << p.key;
    }
}

// The two systems agree: the terminal decoder gives the same keys for the same presses.
TEST(ConsoleKeyTranslator, AgreesWithTheTerminalDecoder) {
    for (const Press& p : presses()) {
        // Rows without a terminal form are covered by RecordedPresses alone.
        if (!p.terminal) continue;
        // Compared with the same p.keys as the translator's result, so the two agree with each
        // other when both tests pass. Shift+Up is an example: the event with kShift and the bytes
        // ESC [1;2A both come to plain kUp.
        EXPECT_EQ(decodeTerminal(*p.terminal), p.keys) << p.key;
    }
}

// Every key without a character, in every modifier column, against the xterm sequence for it.
TEST(ConsoleKeyTranslator, FunctionAndCursorKeysAgreeWithTheTerminal) {
    // A key with its Windows codes and a pattern for its xterm sequence; the modifier is filled in
    // later, on both sides.
    struct NamedKey {
        const char* key;
        std::uint16_t vk, scan;
        std::uint32_t state;  // kEnh for the grey cursor block
        std::string sequence; // xterm's, with %d for the modifier parameter
    };
    // The patterns carry the parameter even without a modifier, where it is 1: F1 is tried as ESC
    // [1;1P and not as the ESC O P of the table above. The decoder takes 1 as no modifier.
    const NamedKey keys[] = {
        {"F1", 0x70, 0x3B, 0, "\x1b[1;%dP"},         {"F2", 0x71, 0x3C, 0, "\x1b[1;%dQ"},
        {"F3", 0x72, 0x3D, 0, "\x1b[1;%dR"},         {"F4", 0x73, 0x3E, 0, "\x1b[1;%dS"},
        {"F5", 0x74, 0x3F, 0, "\x1b[15;%d~"},        {"F6", 0x75, 0x40, 0, "\x1b[17;%d~"},
        {"F7", 0x76, 0x41, 0, "\x1b[18;%d~"},        {"F8", 0x77, 0x42, 0, "\x1b[19;%d~"},
        {"F9", 0x78, 0x43, 0, "\x1b[20;%d~"},        {"F10", 0x79, 0x44, 0, "\x1b[21;%d~"},
        {"F11", 0x7A, 0x57, 0, "\x1b[23;%d~"},       {"F12", 0x7B, 0x58, 0, "\x1b[24;%d~"},
        {"Up", 0x26, 0x48, kEnh, "\x1b[1;%dA"},      {"Down", 0x28, 0x50, kEnh, "\x1b[1;%dB"},
        {"Right", 0x27, 0x4D, kEnh, "\x1b[1;%dC"},   {"Left", 0x25, 0x4B, kEnh, "\x1b[1;%dD"},
        {"Home", 0x24, 0x47, kEnh, "\x1b[1;%dH"},    {"End", 0x23, 0x4F, kEnh, "\x1b[1;%dF"},
        {"Insert", 0x2D, 0x52, kEnh, "\x1b[2;%d~"},  {"Delete", 0x2E, 0x53, kEnh, "\x1b[3;%d~"},
        {"Page Up", 0x21, 0x49, kEnh, "\x1b[5;%d~"}, {"Page Down", 0x22, 0x51, kEnh, "\x1b[6;%d~"},
    };
    struct Modifier {
        std::uint32_t state;
        int parameter; // xterm: 1 + Shift 1, Alt 2, Ctrl 4
    };
    // The parameter has to match the state bits by xterm's sum: right Ctrl with Shift is 1 + 1 + 4
    // = 6. Left and right Ctrl each appear once, so both bits are tried.
    const Modifier modifiers[] = {
        {0, 1}, {kShift, 2}, {kLAlt, 3}, {kLCtrl, 5}, {kRCtrl | kShift, 6}};
    for (const NamedKey& k : keys) {
        for (const Modifier& m : modifiers) {
            char sequence[16];
            // The pattern is used as the format, so each one must hold exactly one %d. The longest
            // result, such as ESC [24;6~, is 7 characters and the closing NUL, well within the 16.
            std::snprintf(sequence, sizeof sequence, k.sequence.c_str(), m.parameter);
            const Keys expected = decodeTerminal(sequence);
            // Guards the comparison below: if the decoder knew no key for the sequence, two empty
            // lists would be equal and the check would prove nothing.
            ASSERT_EQ(expected.size(), 1u) << sequence;
            ConsoleKeyTranslator t;
            // The character is 0, so the translator has just the codes and the state to go by. F5
            // with left Ctrl, for example, must match ESC [15;5~, the code of Ctrl+F5.
            EXPECT_EQ(translate(t, {down(k.vk, k.scan, 0, k.state | m.state)}), expected)
                << k.key << " with " << m.parameter;
        }
        // The keypad's keys with Num Lock off are the grey ones.
        if (k.state == kEnh) {
            // The two events differ in the enhanced bit alone: 0x26 with scan code 0x48 is Up with
            // it or without it. The function keys, with state 0, do not come here.
            ConsoleKeyTranslator t;
            EXPECT_EQ(translate(t, {down(k.vk, k.scan, 0)}),
                      translate(t, {down(k.vk, k.scan, 0, kEnh)}))
                << k.key;
        }
    }
}

// Alt with every key of the main keyboard (US layout), with and without Shift, against
// ESC and the key's character.
TEST(ConsoleKeyTranslator, AltWithTheMainKeyboardAgreesWithTheTerminal) {
    // A run of neighbouring keys whose scan codes follow one another, so the first code is enough
    // for all. Backslash has a row of its own because 0x2A, between the backquote's 0x29 and its
    // 0x2B, is left Shift.
    struct Row {
        const char* keys; // unshifted, then shifted, key by key
        std::uint16_t firstScan;
    };
    const Row rows[] = {
        {"1!2@3#4$5%6^7&8*9(0)-_=+", 0x02},  {"qQwWeErRtTyYuUiIoOpP[{]}", 0x10},
        {"aAsSdDfFgGhHjJkKlL;:'\"`~", 0x1E}, {"\\|", 0x2B},
        {"zZxXcCvVbBnNmM,<.>/?", 0x2C},
    };
    // The virtual-key code of a key by its unshifted character.
    const auto vkOf = [](char c) -> std::uint16_t {
        // For letters and digits the virtual-key code is the ASCII code of the capital or the
        // digit: 'q' gives 0x51, and '1' stays 0x31.
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) return std::uint16_t(std::toupper(c));
        // Runs parallel to codes: '=' is at index 1 and so gets 0xBB. Any other unshifted
        // character used in rows must be listed here, since find would otherwise return npos and
        // the index would leave the array.
        const std::string oem = "-=[];'`\\,./";
        const std::uint16_t codes[] = {0xBD, 0xBB, 0xDB, 0xDD, 0xBA, 0xDE,
                                       0xC0, 0xDC, 0xBC, 0xBE, 0xBF};
        return codes[oem.find(c)];
    };
    for (const Row& r : rows) {
        for (int i = 0; r.keys[i] != 0; ++i) {
            const char c = r.keys[i];
            // Steps back to the unshifted character of the pair, since a key has one code whether
            // shifted or not. For '@', i is 3: the code comes from '2' at index 2 (0x32), the scan
            // code is 0x02 + 3 / 2 = 0x03, and the odd index adds Shift.
            const std::uint16_t vk = vkOf(r.keys[i - i % 2]);
            const auto scan = static_cast<std::uint16_t>(r.firstScan + i / 2);
            const std::uint32_t state = kLAlt | (i % 2 == 1 ? kShift : 0);
            // For 'O' and '[' the key appears through the time-out inside decodeTerminal, since
            // ESC with either of them also starts a longer sequence.
            const Keys expected = decodeTerminal(std::string("\x1b") + c);
            ASSERT_EQ(expected.size(), 1u) << c;
            // Makes sure the decoder saw Alt with a key: an ordinary character as the expected
            // value would mean that the ESC had been lost.
            ASSERT_EQ(expected[0].type, Key::Type::Extended) << c;
            ConsoleKeyTranslator t;
            EXPECT_EQ(translate(t, {down(vk, scan, static_cast<char16_t>(c), state)}), expected)
                << "Alt+" << c;
        }
    }
}

// One translator takes the releases of the whole table, so none of them may leave something behind
// that makes a later one give a key. The release that does give one, that of Alt with a character,
// has its own test below.
TEST(ConsoleKeyTranslator, ReleasesGiveNothing) {
    ConsoleKeyTranslator t;
    for (const Press& p : presses()) EXPECT_TRUE(translate(t, {up(p.event)}).empty()) << p.key;
}

// A whole typing session through one translator: presses, releases and modifiers in the
// order Windows delivers them.
TEST(ConsoleKeyTranslator, SequenceOfEvents) {
    const ConsoleKeyEvent shiftDown = down(0x10, 0x2A, 0, kShift);
    const ConsoleKeyEvent bigH = down(0x48, 0x23, u'H', kShift);
    const ConsoleKeyEvent i = down(0x49, 0x17, u'i');
    const ConsoleKeyEvent f1 = down(0x70, 0x3B, 0);
    ConsoleKeyTranslator t;
    // Eight events, three keys: Shift and the four releases add nothing. The capital comes from
    // the character in the event, and F1, which has no character, from its codes.
    EXPECT_EQ(translate(t, {shiftDown, bigH, up(bigH), up(shiftDown), i, up(i), f1, up(f1)}),
              (Keys{ch('H'), ch('i'), ext(pc::kF1)}));
}

// The last argument of down is the repeat count, and the key must come that many times, whether it
// is a character, a cursor key or an Alt code.
TEST(ConsoleKeyTranslator, HeldKeyRepeats) {
    ConsoleKeyTranslator t;
    EXPECT_EQ(translate(t, {down(0x41, 0x1E, u'a', 0, 3)}), Keys(3, ch('a')));
    EXPECT_EQ(translate(t, {down(0x28, 0x50, 0, kEnh, 2)}), Keys(2, ext(pc::kDown)));
    EXPECT_EQ(translate(t, {down(0x58, 0x2D, u'x', kLAlt, 4)}), Keys(4, ext(pc::kAltX)));
    // The count multiplies keys, not events: a held Shift gives no key, so five repeats give none
    // either. The release below likewise stays silent despite its count of 3.
    EXPECT_TRUE(translate(t, {down(0x10, 0x2A, 0, kShift, 5)}).empty());
    EXPECT_TRUE(translate(t, {up(down(0x41, 0x1E, u'a', 0, 3))}).empty());
    // A count of 0 is still the one press the event stands for.
    EXPECT_EQ(translate(t, {down(0x41, 0x1E, u'a', 0, 0)}), Keys{ch('a')});
}

TEST(ConsoleKeyTranslator, SurrogatePairIsOneKey) {
    // U+1F600 is D83D DE00 in UTF-16, F0 9F 98 80 in UTF-8.
    const Key grin = characterKey("\xf0\x9f\x98\x80");
    // The two halves arrive as separate events. They join as 0x10000 + (0xD83D - 0xD800) * 0x400 +
    // (0xDE00 - 0xDC00) = 0x1F600.
    const ConsoleKeyEvent high = down(0xE7, 0, 0xD83D);
    const ConsoleKeyEvent low = down(0xE7, 0, 0xDE00);
    {
        ConsoleKeyTranslator t;
        // The halves go in by separate calls, so the first must wait inside the translator and not
        // in the list of keys.
        EXPECT_TRUE(translate(t, {high}).empty());
        EXPECT_EQ(translate(t, {low}), Keys{grin});
        // A finished pair leaves nothing waiting, so the same translator can join the next one.
        EXPECT_EQ(translate(t, {high, low}), Keys{grin}); // and again
    }
    {
        ConsoleKeyTranslator t; // releases in between keep the halves together
        // The release of the high half comes before the low half is pressed; it must neither
        // discard the waiting half nor count as a second one.
        EXPECT_EQ(translate(t, {high, up(high), low, up(low)}), Keys{grin});
    }
    {
        ConsoleKeyTranslator t; // the largest code point
        // The top of both surrogate ranges: DBFF DFFF is U+10FFFF, four bytes in UTF-8.
        EXPECT_EQ(translate(t, {down(0xE7, 0, 0xDBFF), down(0xE7, 0, 0xDFFF)}),
                  Keys{characterKey("\xf4\x8f\xbf\xbf")});
    }
    {
        ConsoleKeyTranslator t;
        ConsoleKeyEvent heldLow = low;
        // The half that completes the pair decides how often the key comes.
        heldLow.repeatCount = 2;
        EXPECT_EQ(translate(t, {high, heldLow}), Keys(2, grin));
    }
}

TEST(ConsoleKeyTranslator, UnpairedSurrogatesGiveNothing) {
    const ConsoleKeyEvent high = down(0xE7, 0, 0xD83D);
    const ConsoleKeyEvent low = down(0xE7, 0, 0xDE00);
    const ConsoleKeyEvent a = down(0x41, 0x1E, u'a');
    // Shared by all the checks below, so each also shows that the one before it left no half
    // waiting.
    ConsoleKeyTranslator t;
    EXPECT_TRUE(translate(t, {low}).empty());
    // The high half is dropped without a replacement character, and the key that broke the pair
    // still comes through.
    EXPECT_EQ(translate(t, {high, a}), Keys{ch('a')});
    EXPECT_EQ(translate(t, {high, a, low}), Keys{ch('a')}); // the low half is alone again
    // A key without a character breaks the pair just as a letter does, so the low half after it
    // finds nothing to join.
    EXPECT_EQ(translate(t, {high, down(0x26, 0x48, 0, kEnh), low}), Keys{ext(pc::kUp)});
    // A second high half replaces the first.
    EXPECT_EQ(translate(t, {high, down(0xE7, 0, 0xD83C), down(0xE7, 0, 0xDF89)}),
              Keys{characterKey("\xf0\x9f\x8e\x89")}); // U+1F389
}

// Alt with a number on the keypad (Num Lock on): Windows makes the character up itself and
// hands it over with the release of Alt.
TEST(ConsoleKeyTranslator, AltNumberOnTheKeypadGivesOneCharacter) {
    const ConsoleKeyEvent alt = down(0x12, 0x38, 0, kLAlt | kNumLock);
    // Digits typed on the keypad with Alt held carry no character and must give nothing
    // themselves, unlike Alt with a digit of the main row, which has a code of its own.
    const ConsoleKeyEvent kp0 = down(0x60, 0x52, 0, kLAlt | kNumLock);
    const ConsoleKeyEvent kp2 = down(0x62, 0x50, 0, kLAlt | kNumLock);
    const ConsoleKeyEvent kp5 = down(0x65, 0x4C, 0, kLAlt | kNumLock);
    ConsoleKeyEvent altUp = up(alt);
    // By the time of the release Alt is no longer among the state bits, so the translator has to
    // know the event by its key and its character.
    altUp.controlKeyState = kNumLock;
    altUp.unicodeChar = u'\u00E1'; // Alt+0225
    ConsoleKeyTranslator t;
    // The digits 0, 2, 2, 5 make 225, which is 0xE1, the accented a. An exact match with one key
    // also proves that no digit slipped through on its own.
    EXPECT_EQ(translate(t, {alt, kp0, up(kp0), kp2, up(kp2), kp2, up(kp2), kp5, up(kp5), altUp}),
              Keys{characterKey("\xc3\xa1")});
    // A release of Alt without a number gives nothing.
    ConsoleKeyEvent plainAltUp = up(alt);
    // The same release as above but with character 0, so it is the character that makes a release
    // count. Using the same translator shows that the number typed before is not given again.
    plainAltUp.controlKeyState = kNumLock;
    EXPECT_TRUE(translate(t, {alt, plainAltUp}).empty());
}

} // namespace
