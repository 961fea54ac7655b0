// The character each single byte is shown as, written down apart from the console's own
// table: 0 a blank, 1..31 and 127 the PC's glyphs for those codes, 32..126 ASCII, 128..255
// the letters and box drawings of code page 852 (DOS Latin-2). For the fuzz targets' and
// tests' references, which must not share the code they check.
#pragma once

#include <array>
#include <cstdint>

namespace oracle {

// The kind of file a city comes from: its bytes valid UTF-8 throughout, or code page 852.
enum class Encoding : std::uint8_t { Utf8, CodePage852 };

inline constexpr std::array<char32_t, 32> kPcControlGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
inline constexpr char32_t kPcDeleteGlyph = U'\u2302'; // a house

// 0x80..0xFF, a row of sixteen per line.
inline constexpr std::array<char32_t, 128> kCodePage852High = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u016F', U'\u0107', U'\u00E7',
    U'\u0142', U'\u00EB', U'\u0150', U'\u0151', U'\u00EE', U'\u0179', U'\u00C4', U'\u0106',
    U'\u00C9', U'\u0139', U'\u013A', U'\u00F4', U'\u00F6', U'\u013D', U'\u013E', U'\u015A',
    U'\u015B', U'\u00D6', U'\u00DC', U'\u0164', U'\u0165', U'\u0141', U'\u00D7', U'\u010D',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u0104', U'\u0105', U'\u017D', U'\u017E',
    U'\u0118', U'\u0119', U'\u00AC', U'\u017A', U'\u010C', U'\u015F', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u00C1', U'\u00C2', U'\u011A',
    U'\u015E', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u017B', U'\u017C', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u0102', U'\u0103',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u00A4',
    U'\u0111', U'\u0110', U'\u010E', U'\u00CB', U'\u010F', U'\u0147', U'\u00CD', U'\u00CE',
    U'\u011B', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u0162', U'\u016E', U'\u2580',
    U'\u00D3', U'\u00DF', U'\u00D4', U'\u0143', U'\u0144', U'\u0148', U'\u0160', U'\u0161',
    U'\u0154', U'\u00DA', U'\u0155', U'\u0170', U'\u00FD', U'\u00DD', U'\u0163', U'\u00B4',
    U'\u00AD', U'\u02DD', U'\u02DB', U'\u02C7', U'\u02D8', U'\u00A7', U'\u00F7', U'\u00B8',
    U'\u00B0', U'\u00A8', U'\u02D9', U'\u0171', U'\u0158', U'\u0159', U'\u25A0', U'\u00A0',
};

constexpr char32_t byteCharacter(std::uint8_t b) {
    if (b < 32) return kPcControlGlyphs[b];
    if (b < 127) return b;
    if (b == 127) return kPcDeleteGlyph;
    return kCodePage852High[b - 128];
}

// The code page 852 byte of a character, or -1 when the upper half has none.
constexpr int codePage852Byte(char32_t c) {
    for (int i = 0; i < 128; ++i)
        if (kCodePage852High[static_cast<std::size_t>(i)] == c) return 128 + i;
    return -1;
}

} // namespace oracle
