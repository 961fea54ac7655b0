// Windows console key events to keys.
//
// The rules follow the terminal decoder in keys.cpp, so that a key press gives the same Key
// on both systems:
//
// clang-format off
//   key release                          nothing, except the release of Alt after a number
//                                        typed on the keypad: that number's character
//   Shift, Ctrl, Alt, the Windows keys,  nothing
//   Caps/Num/Scroll Lock alone
//   with Left Alt (or Right Alt with     the PC code of the key: the Alt column of the table
//   no Left Ctrl)                        below, the main keyboard's Alt codes (Alt+X 45,
//                                        Alt+1 120, Alt+Tab 165, ...), else the scan code;
//                                        nothing for a keypad digit (Windows makes up a
//                                        character from them) or a key with no scan code
//   AltGr (Right Alt with Left Ctrl)     the character, if the key has one; else as Alt
//   Escape                               char 27 (the event may carry character 0)
//   Backspace                            char 8, with Shift or Ctrl too
//   a key of the table below             the extended code of the Ctrl, Shift or plain column
//                                        (Ctrl over Shift); the keypad's digits only when
//                                        they have no character (Num Lock off)
//   Shift+Tab                            extended 15, as CSI Z
//   a key with a character               that character's UTF-8 bytes; DEL 127 (Ctrl+
//                                        Backspace) is char 8; two events for a surrogate
//                                        pair, an unpaired surrogate gives nothing
//   Ctrl+2, Ctrl+Space without a char    extended 3 (Ctrl+@, a terminal's NUL)
//   any other key without a character    nothing
// clang-format on
//
// The keypad's Enter and slash are taken as the main keys: a terminal in its normal keypad
// mode sends the same bytes for both.

#include "console/src/console_key_events.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace console {

namespace {

using Event = ConsoleKeyEvent;

// Windows virtual-key codes.
constexpr std::uint16_t vkBack = 0x08, vkTab = 0x09, vkShift = 0x10, vkControl = 0x11,
                        vkMenu = 0x12, vkCapital = 0x14, vkEscape = 0x1B, vkSpace = 0x20,
                        vkDigit2 = 0x32, vkLeftWindows = 0x5B, vkRightWindows = 0x5C,
                        vkNumpad0 = 0x60, vkNumpad9 = 0x69, vkNumLock = 0x90, vkScrollLock = 0x91,
                        vkLeftShift = 0xA0, vkRightMenu = 0xA5;

// Scan codes of the PC keyboard.
constexpr std::uint16_t scanEscape = 0x01, scanBackspace = 0x0E, scanTab = 0x0F, scanEnter = 0x1C,
                        scanSlash = 0x35;

struct ExtendedRow {
    std::uint16_t scan;
    std::uint16_t vk; // stands in for the scan code where an event has none
    bool cursorBlock; // also on the keypad, where it has a digit with Num Lock on
    std::uint8_t plain, shift, ctrl, alt; // BIOS extended codes by modifier
};

// The keys without a character, with the codes of sequenceTable in keys.cpp.
constexpr ExtendedRow extendedTable[] = {
    {0x3B, 0x70, false, 59, 84, 94, 104},    // F1
    {0x3C, 0x71, false, 60, 85, 95, 105},    // F2
    {0x3D, 0x72, false, 61, 86, 96, 106},    // F3
    {0x3E, 0x73, false, 62, 87, 97, 107},    // F4
    {0x3F, 0x74, false, 63, 88, 98, 108},    // F5
    {0x40, 0x75, false, 64, 89, 99, 109},    // F6
    {0x41, 0x76, false, 65, 90, 100, 110},   // F7
    {0x42, 0x77, false, 66, 91, 101, 111},   // F8
    {0x43, 0x78, false, 67, 92, 102, 112},   // F9
    {0x44, 0x79, false, 68, 93, 103, 113},   // F10
    {0x57, 0x7A, false, 133, 135, 137, 139}, // F11
    {0x58, 0x7B, false, 134, 136, 138, 140}, // F12
    {0x47, 0x24, true, 71, 71, 119, 151},    // Home
    {0x48, 0x26, true, 72, 72, 141, 152},    // Up
    {0x49, 0x21, true, 73, 73, 132, 153},    // Page Up
    {0x4B, 0x25, true, 75, 75, 115, 155},    // Left
    {0x4D, 0x27, true, 77, 77, 116, 157},    // Right
    {0x4F, 0x23, true, 79, 79, 117, 159},    // End
    {0x50, 0x28, true, 80, 80, 145, 160},    // Down
    {0x51, 0x22, true, 81, 81, 118, 161},    // Page Down
    {0x52, 0x2D, true, 82, 82, 146, 162},    // Insert
    {0x53, 0x2E, true, 83, 83, 147, 163},    // Delete
};

const ExtendedRow* findRow(std::uint16_t scan, std::uint16_t vk) {
    for (const ExtendedRow& r : extendedTable)
        if (scan != 0 ? r.scan == scan : r.vk == vk) return &r;
    return nullptr;
}

// Alt with a key of the main keyboard: its PC code, which is the scan code but for the
// digit row (120..131) and Tab; 0 for none.
std::uint8_t altCode(std::uint16_t scan) {
    if (scan >= 0x02 && scan <= 0x0D) return static_cast<std::uint8_t>(scan + 118);
    if (scan == scanTab) return 165;
    return scan <= 0xFF ? static_cast<std::uint8_t>(scan) : 0;
}

bool isModifier(std::uint16_t vk) {
    switch (vk) {
    case vkShift:
    case vkControl:
    case vkMenu:
    case vkCapital:
    case vkLeftWindows:
    case vkRightWindows:
    case vkNumLock:
    case vkScrollLock:
        return true;
    default:
        return vk >= vkLeftShift && vk <= vkRightMenu;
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
    std::size_t n = 0;
    if (c < 0x80) {
        b[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        b[n++] = static_cast<char>(0xC0 | (c >> 6));
        b[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        b[n++] = static_cast<char>(0xE0 | (c >> 12));
        b[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        b[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        b[n++] = static_cast<char>(0xF0 | (c >> 18));
        b[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        b[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        b[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return characterKey(std::string_view(b, n));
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

    const bool leftAlt = s & Event::leftAltPressed;
    const bool rightAlt = s & Event::rightAltPressed;
    const bool ctrl = s & (Event::leftCtrlPressed | Event::rightCtrlPressed);
    const bool shift = s & Event::shiftPressed;
    const bool enhanced =
        (s & Event::enhancedKey) && scan != scanEnter && scan != scanSlash; // keypad Enter, /
    const ExtendedRow* row = findRow(scan, vk);

    // Windows reports AltGr as Right Alt with Left Ctrl.
    const bool altGr = rightAlt && (s & Event::leftCtrlPressed) && !leftAlt;
    if (altGr && c != 0) return characterOf(c, high, pendingHigh);
    if (leftAlt || rightAlt) {
        if (vk >= vkNumpad0 && vk <= vkNumpad9) return std::nullopt; // a number being typed
        if (row != nullptr) return extendedKey(row->alt);
        const std::uint8_t code = altCode(scan);
        if (code == 0) return std::nullopt;
        return extendedKey(code);
    }

    if (vk == vkEscape || scan == scanEscape) return characterKey("\x1b");
    if (vk == vkBack || scan == scanBackspace) return characterKey("\b");
    if (row != nullptr && (!row->cursorBlock || c == 0 || enhanced)) {
        if (ctrl) return extendedKey(row->ctrl);
        return extendedKey(shift ? row->shift : row->plain);
    }
    if (shift && (vk == vkTab || scan == scanTab)) return extendedKey(15);
    if (c != 0) return characterOf(c, high, pendingHigh);
    if (ctrl && (vk == vkDigit2 || vk == vkSpace)) return extendedKey(3);
    return std::nullopt;
}

} // namespace

void ConsoleKeyTranslator::translate(const ConsoleKeyEvent& event, std::vector<Key>& out) {
    std::optional<Key> key;
    if (!event.keyDown) {
        // Alt with keypad digits: the character they make comes with the release of Alt.
        if (event.virtualKeyCode == vkMenu && event.unicodeChar != 0)
            key = characterOf(event.unicodeChar, std::exchange(highSurrogate_, 0), highSurrogate_);
    } else {
        // A surrogate waits for the very next key press only.
        key = pressed(event, std::exchange(highSurrogate_, 0), highSurrogate_);
    }
    if (!key) return;
    out.insert(out.end(), std::max<std::size_t>(event.repeatCount, 1), *key);
}

} // namespace console
