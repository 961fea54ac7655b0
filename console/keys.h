// Keys as the console layer hands them on: a key with a character carries its bytes, a
// key without one its PC BIOS extended code. Both decoders give them (the terminal's,
// src/key_decoder.h, and the Windows console's, src/win32_key_events.h), the line editor
// and key waits take them, and tests script them into the memory console.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace console {

struct Key {
    enum class Type : std::uint8_t {
        Character, // a key that has a character: `text` holds its bytes
        Extended,  // a key without a character: `code` is its PC BIOS extended key code
    };
    Type type = Type::Character;
    std::uint8_t code = 0;   // Extended: the BIOS code, named below (pc::kUp, ...)
    std::uint8_t length = 0; // Character: number of bytes in `text`, 1..4
    char text[4] = {};       // Character: one byte, or one UTF-8 sequence as sent

    std::string_view bytes() const { return {text, length}; }
    friend bool operator==(const Key&, const Key&) = default;
};

// A key with a character of these bytes (1..4; more are cut).
inline Key characterKey(std::string_view bytes) {
    Key k;
    k.length = static_cast<std::uint8_t>(std::min<std::size_t>(bytes.size(), sizeof k.text));
    std::memcpy(k.text, bytes.data(), k.length);
    return k;
}
inline Key extendedKey(std::uint8_t code) {
    Key k;
    k.type = Key::Type::Extended;
    k.code = code;
    return k;
}

} // namespace console

// The PC keyboard's BIOS extended key codes: for a key without a character, a key wait
// gives 0 and then the key's code.
namespace console::pc {

// Unscoped, so that a code is a std::uint8_t where the tables and Key::code need one.
enum Code : std::uint8_t {
    kAltEscape = 1, // the Windows console only: from a terminal it is ESC ESC, two Escapes
    kCtrlAt = 3,    // Ctrl+@, Ctrl+2, Ctrl+Space: a terminal's NUL
    kAltBackspace = 14,
    kShiftTab = 15,

    // Alt with a key of the main keyboard: the key's scan code.
    kAltQ = 16,
    kAltW = 17,
    kAltE = 18,
    kAltR = 19,
    kAltT = 20,
    kAltY = 21,
    kAltU = 22,
    kAltI = 23,
    kAltO = 24,
    kAltP = 25,
    kAltLeftBracket = 26,
    kAltRightBracket = 27,
    kAltEnter = 28,
    kAltA = 30,
    kAltS = 31,
    kAltD = 32,
    kAltF = 33,
    kAltG = 34,
    kAltH = 35,
    kAltJ = 36,
    kAltK = 37,
    kAltL = 38,
    kAltSemicolon = 39,
    kAltQuote = 40,
    kAltBackquote = 41,
    kAltBackslash = 43,
    kAltZ = 44,
    kAltX = 45,
    kAltC = 46,
    kAltV = 47,
    kAltB = 48,
    kAltN = 49,
    kAltM = 50,
    kAltComma = 51,
    kAltPeriod = 52,
    kAltSlash = 53,
    kAltKeypadAsterisk = 55, // the Windows console only, as kAltKeypadMinus
    kAltSpace = 57,

    kF1 = 59,
    kF2 = 60,
    kF3 = 61,
    kF4 = 62,
    kF5 = 63,
    kF6 = 64,
    kF7 = 65,
    kF8 = 66,
    kF9 = 67,
    kF10 = 68,

    // The cursor and editing keys; with Shift they keep these codes.
    kHome = 71,
    kUp = 72,
    kPageUp = 73,
    kAltKeypadMinus = 74,
    kLeft = 75,
    kRight = 77,
    kEnd = 79,
    kDown = 80,
    kPageDown = 81,
    kInsert = 82,
    kDelete = 83,

    kShiftF1 = 84,
    kShiftF2 = 85,
    kShiftF3 = 86,
    kShiftF4 = 87,
    kShiftF5 = 88,
    kShiftF6 = 89,
    kShiftF7 = 90,
    kShiftF8 = 91,
    kShiftF9 = 92,
    kShiftF10 = 93,
    kCtrlF1 = 94,
    kCtrlF2 = 95,
    kCtrlF3 = 96,
    kCtrlF4 = 97,
    kCtrlF5 = 98,
    kCtrlF6 = 99,
    kCtrlF7 = 100,
    kCtrlF8 = 101,
    kCtrlF9 = 102,
    kCtrlF10 = 103,
    kAltF1 = 104,
    kAltF2 = 105,
    kAltF3 = 106,
    kAltF4 = 107,
    kAltF5 = 108,
    kAltF6 = 109,
    kAltF7 = 110,
    kAltF8 = 111,
    kAltF9 = 112,
    kAltF10 = 113,

    kCtrlLeft = 115,
    kCtrlRight = 116,
    kCtrlEnd = 117,
    kCtrlPageDown = 118,
    kCtrlHome = 119,

    // Alt with the digit row.
    kAlt1 = 120,
    kAlt2 = 121,
    kAlt3 = 122,
    kAlt4 = 123,
    kAlt5 = 124,
    kAlt6 = 125,
    kAlt7 = 126,
    kAlt8 = 127,
    kAlt9 = 128,
    kAlt0 = 129,
    kAltMinus = 130,
    kAltEquals = 131,

    kCtrlPageUp = 132,

    // The enhanced keyboard's codes.
    kF11 = 133,
    kF12 = 134,
    kShiftF11 = 135,
    kShiftF12 = 136,
    kCtrlF11 = 137,
    kCtrlF12 = 138,
    kAltF11 = 139,
    kAltF12 = 140,
    kCtrlUp = 141,
    kCtrlDown = 145,
    kCtrlInsert = 146,
    kCtrlDelete = 147,
    kAltHome = 151,
    kAltUp = 152,
    kAltPageUp = 153,
    kAltLeft = 155,
    kAltRight = 157,
    kAltEnd = 159,
    kAltDown = 160,
    kAltPageDown = 161,
    kAltInsert = 162,
    kAltDelete = 163,
    kAltTab = 165,
};

} // namespace console::pc
