// Windows console key events to keys.
//
// The rules follow the terminal decoder in key_decoder.cpp, so that a key press gives the same Key
// on both systems:
//
// clang-format off
//   key release                          nothing, except the release of Alt after a number
//                                        typed on the keypad: that number's character
//   Shift, Ctrl, Alt, the Windows keys,  nothing
//   Caps/Num/Scroll Lock alone
//   with Left Alt (or Right Alt with     the PC code of the key: the Alt column of the table
//   no Left Ctrl)                        below, the main keyboard's Alt codes (kAltX,
//                                        kAlt1, kAltTab, ...), else the scan code, 0 for
//                                        an event without one; nothing for a keypad digit
//                                        (Windows makes up a character from them)
//   AltGr (Right Alt with Left Ctrl)     the character, if the key has one; else as Alt
//   Escape                               char 27 (the event may carry character 0)
//   Backspace                            char 8, with Shift or Ctrl too
//   a key of the table below             the extended code of the Ctrl, Shift or plain column
//                                        (Ctrl over Shift); the keypad's digits only when
//                                        they have no character (Num Lock off)
//   Shift+Tab                            kShiftTab, as CSI Z
//   a key with a character               that character's UTF-8 bytes; DEL 127 (Ctrl+
//                                        Backspace) is char 8; two events for a surrogate
//                                        pair, an unpaired surrogate gives nothing
//   Ctrl+2, Ctrl+Space without a char    kCtrlAt (a terminal's NUL)
//   any other key without a character    nothing
// clang-format on
//
// The keypad's Enter and slash are taken as the main keys: a terminal in its normal keypad
// mode sends the same bytes for both.

#include "console/src/win32_key_events.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "text/utf8.h"

namespace console {

namespace {

using namespace pc; // the codes of the table below
using Event = ConsoleKeyEvent;

// Windows virtual-key codes.
constexpr std::uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkShift = 0x10, kVkControl = 0x11,
                        kVkMenu = 0x12, kVkCapital = 0x14, kVkEscape = 0x1B, kVkSpace = 0x20,
                        kVkDigit2 = 0x32, kVkLeftWindows = 0x5B, kVkRightWindows = 0x5C,
                        kVkNumpad0 = 0x60, kVkNumpad9 = 0x69, kVkNumLock = 0x90,
                        kVkScrollLock = 0x91, kVkLeftShift = 0xA0, kVkRightMenu = 0xA5;

// Scan codes of the PC keyboard.
constexpr std::uint16_t kScanEscape = 0x01, kScan1 = 0x02, kScanEquals = 0x0D,
                        kScanBackspace = 0x0E, kScanTab = 0x0F, kScanEnter = 0x1C,
                        kScanSlash = 0x35;

struct ExtendedRow {
    std::uint16_t scan;
    std::uint16_t vk; // stands in for the scan code where an event has none
    bool cursorBlock; // also on the keypad, where it has a digit with Num Lock on
    std::uint8_t plain, shift, ctrl, alt; // BIOS extended codes by modifier
};

// The keys without a character, with the codes of kSequenceTable in key_decoder.cpp.
constexpr ExtendedRow kExtendedTable[] = {
    {0x3B, 0x70, false, kF1, kShiftF1, kCtrlF1, kAltF1},                   // F1
    {0x3C, 0x71, false, kF2, kShiftF2, kCtrlF2, kAltF2},                   // F2
    {0x3D, 0x72, false, kF3, kShiftF3, kCtrlF3, kAltF3},                   // F3
    {0x3E, 0x73, false, kF4, kShiftF4, kCtrlF4, kAltF4},                   // F4
    {0x3F, 0x74, false, kF5, kShiftF5, kCtrlF5, kAltF5},                   // F5
    {0x40, 0x75, false, kF6, kShiftF6, kCtrlF6, kAltF6},                   // F6
    {0x41, 0x76, false, kF7, kShiftF7, kCtrlF7, kAltF7},                   // F7
    {0x42, 0x77, false, kF8, kShiftF8, kCtrlF8, kAltF8},                   // F8
    {0x43, 0x78, false, kF9, kShiftF9, kCtrlF9, kAltF9},                   // F9
    {0x44, 0x79, false, kF10, kShiftF10, kCtrlF10, kAltF10},               // F10
    {0x57, 0x7A, false, kF11, kShiftF11, kCtrlF11, kAltF11},               // F11
    {0x58, 0x7B, false, kF12, kShiftF12, kCtrlF12, kAltF12},               // F12
    {0x47, 0x24, true, kHome, kHome, kCtrlHome, kAltHome},                 // Home
    {0x48, 0x26, true, kUp, kUp, kCtrlUp, kAltUp},                         // Up
    {0x49, 0x21, true, kPageUp, kPageUp, kCtrlPageUp, kAltPageUp},         // Page Up
    {0x4B, 0x25, true, kLeft, kLeft, kCtrlLeft, kAltLeft},                 // Left
    {0x4D, 0x27, true, kRight, kRight, kCtrlRight, kAltRight},             // Right
    {0x4F, 0x23, true, kEnd, kEnd, kCtrlEnd, kAltEnd},                     // End
    {0x50, 0x28, true, kDown, kDown, kCtrlDown, kAltDown},                 // Down
    {0x51, 0x22, true, kPageDown, kPageDown, kCtrlPageDown, kAltPageDown}, // Page Down
    {0x52, 0x2D, true, kInsert, kInsert, kCtrlInsert, kAltInsert},         // Insert
    {0x53, 0x2E, true, kDelete, kDelete, kCtrlDelete, kAltDelete},         // Delete
};

const ExtendedRow* findRow(std::uint16_t scan, std::uint16_t vk) {
    for (const ExtendedRow& r : kExtendedTable)
        if (scan != 0 ? r.scan == scan : r.vk == vk) return &r;
    return nullptr;
}

// Alt with a key of the main keyboard: its PC code, which is the scan code but for the
// digit row (kAlt1 .. kAltEquals) and Tab; 0 for none.
std::uint8_t altCode(std::uint16_t scan) {
    if (scan >= kScan1 && scan <= kScanEquals)
        return static_cast<std::uint8_t>(kAlt1 + (scan - kScan1));
    if (scan == kScanTab) return kAltTab;
    return scan <= 0xFF ? static_cast<std::uint8_t>(scan) : 0;
}

bool isModifier(std::uint16_t vk) {
    switch (vk) {
    case kVkShift:
    case kVkControl:
    case kVkMenu:
    case kVkCapital:
    case kVkLeftWindows:
    case kVkRightWindows:
    case kVkNumLock:
    case kVkScrollLock:
        return true;
    default:
        return vk >= kVkLeftShift && vk <= kVkRightMenu;
    }
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

Key utf8Key(char32_t c) {
    if (c == 0x7F) return characterKey("\b");
    char b[4];
    return characterKey(std::string_view(b, text::encodeUtf8(b, c)));
}

// The character of one UTF-16 unit, `high` the surrogate the previous event left.
std::optional<Key> characterOf(char16_t unit, char16_t high, char16_t& pendingHigh) {
    if (isHighSurrogate(unit)) {
        pendingHigh = unit;
        return std::nullopt;
    }
    if (isLowSurrogate(unit)) {
        if (high == 0) return std::nullopt;
        return utf8Key(0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
    }
    return utf8Key(unit);
}

std::optional<Key> pressed(const Event& e, char16_t high, char16_t& pendingHigh) {
    const std::uint16_t vk = e.virtualKeyCode;
    const std::uint16_t scan = e.virtualScanCode;
    const std::uint32_t s = e.controlKeyState;
    const char16_t c = e.unicodeChar;
    if (isModifier(vk)) return std::nullopt;

    const bool leftAlt = s & Event::kLeftAltPressed;
    const bool rightAlt = s & Event::kRightAltPressed;
    const bool ctrl = s & (Event::kLeftCtrlPressed | Event::kRightCtrlPressed);
    const bool shift = s & Event::kShiftPressed;
    const bool enhanced =
        (s & Event::kEnhancedKey) && scan != kScanEnter && scan != kScanSlash; // keypad Enter, /
    const ExtendedRow* row = findRow(scan, vk);

    // Windows reports AltGr as Right Alt with Left Ctrl.
    const bool altGr = rightAlt && (s & Event::kLeftCtrlPressed) && !leftAlt;
    if (altGr && c != 0) return characterOf(c, high, pendingHigh);
    if (leftAlt || rightAlt) {
        if (vk >= kVkNumpad0 && vk <= kVkNumpad9) return std::nullopt; // a number being typed
        if (row != nullptr) return extendedKey(row->alt);
        return extendedKey(altCode(scan));
    }

    if (vk == kVkEscape || scan == kScanEscape) return characterKey("\x1b");
    if (vk == kVkBack || scan == kScanBackspace) return characterKey("\b");
    if (row != nullptr && (!row->cursorBlock || c == 0 || enhanced)) {
        if (ctrl) return extendedKey(row->ctrl);
        return extendedKey(shift ? row->shift : row->plain);
    }
    if (shift && (vk == kVkTab || scan == kScanTab)) return extendedKey(kShiftTab);
    if (c != 0) return characterOf(c, high, pendingHigh);
    if (ctrl && (vk == kVkDigit2 || vk == kVkSpace)) return extendedKey(kCtrlAt);
    return std::nullopt;
}

} // namespace

void ConsoleKeyTranslator::translate(const ConsoleKeyEvent& event, std::vector<Key>& out) {
    std::optional<Key> key;
    if (!event.keyDown) {
        // Alt with keypad digits: the character they make comes with the release of Alt.
        if (event.virtualKeyCode == kVkMenu && event.unicodeChar != 0)
            key = characterOf(event.unicodeChar, std::exchange(highSurrogate_, 0), highSurrogate_);
    } else {
        // A surrogate waits for the very next key press only.
        key = pressed(event, std::exchange(highSurrogate_, 0), highSurrogate_);
    }
    if (!key) return;
    out.insert(out.end(), std::max<std::size_t>(event.repeatCount, 1), *key);
}

} // namespace console
