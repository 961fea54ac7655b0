// The display rule: how bytes written to the console become glyphs, which characters
// take one cell, and the sanitiser through which every character reaches an output
// device. (Taking a write apart, controls included, is the screen's: screen.h.)
//
// Each drawn byte takes one cell: 0 a blank, 1..31 the PC glyphs, 32..126 ASCII, 127 a
// house, 128..255 the code page 852 character. A valid shortest-form UTF-8 sequence of
// a character a terminal draws in one cell (isOneCellCharacter: printable, not wide,
// not combining) is one cell with its character instead, so UTF-8 data shows right;
// every other sequence is drawn byte by byte. 7, 8, 10 and 13 are controls. Data from a
// file that is not UTF-8 is drawn byte by byte throughout (DataEncoding, console.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "text/utf8.h"

namespace console {

namespace detail {
bool isOneCellInTable(char32_t codePoint);
}

// Which characters a terminal draws in exactly one cell, decided by the Unicode data (the
// table behind it, cell_table.h, is made from the Unicode Character Database by
// tools/make_cell_table.py). True for a printable character of width 1: assigned; a
// letter, number, punctuation, symbol or space separator; not default-ignorable; not a
// Hangul medial vowel or final consonant (they join the syllable before them); not wide
// (East Asian Width W or F), Ambiguous counting as narrow. Marks, controls, format
// characters, surrogates, private use, unassigned code points and line and paragraph
// separators never are.
constexpr bool isOneCellCharacter(char32_t codePoint) {
    // Below the combining marks the data leaves out only the C0 and C1 controls, DEL and
    // the soft hyphen; display.cpp checks this against the table when it compiles.
    if (codePoint < 0x300)
        return codePoint >= 0xA0 ? codePoint != 0xAD : codePoint >= 0x20 && codePoint < 0x7F;
    return detail::isOneCellInTable(codePoint);
}

// The character drawn for each single byte (for 7, 8, 10, 13 the one a cell would show,
// though these bytes act as controls when written).
extern const std::array<char32_t, 256> kByteCharacters;
inline char32_t characterForByte(std::uint8_t byte) {
    return kByteCharacters[byte];
}

// A character as drawn in one cell, with the bytes it took.
struct Glyph {
    char32_t codePoint = 0;
    std::uint8_t length = 0; // bytes taken; 0: none
};

// The valid shortest-form UTF-8 sequence at bytes[pos] when it is a one-cell character;
// length 0 when there is none.
Glyph oneCellSequenceAt(std::string_view bytes, std::size_t pos);

// The lead bytes of the UTF-8 sequences of two to four bytes (U+0080..U+10FFFF), so of
// every one-cell character past ASCII; any other byte is drawn as its glyph whatever
// follows it.
constexpr bool mayStartOneCellSequence(std::uint8_t byte) {
    return text::isMultiByteLead(byte);
}

// The bytes that act when written as text.
namespace control {
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kCarriageReturn = 13;
} // namespace control

// The glyph drawn for the bytes at bytes[pos] (pos < size), whatever they do when they
// act: a one-cell sequence's character, or the character of the one byte.
inline Glyph nextGlyph(std::string_view bytes, std::size_t pos) {
    const auto b = static_cast<std::uint8_t>(bytes[pos]);
    if (mayStartOneCellSequence(b)) {
        const Glyph s = oneCellSequenceAt(bytes, pos);
        if (s.length != 0) return s;
    }
    return {characterForByte(b), 1};
}

// The glyph drawn for data bytes at bytes[pos] (pos < size) in their encoding: in code
// page 852 data the one byte's character, in UTF-8 data nextGlyph's.
inline Glyph nextDataGlyph(std::string_view bytes, std::size_t pos, DataEncoding encoding) {
    if (encoding == DataEncoding::CodePage852)
        return {characterForByte(static_cast<std::uint8_t>(bytes[pos])), 1};
    return nextGlyph(bytes, pos);
}

// The code page 852 byte (128..255) showing this character, or -1.
int codePage852ByteFor(char32_t codePoint);

// True for the characters the display rule can produce and nothing else: printable
// ASCII, the one-cell characters and the characters of the byte table; never a C0 or C1
// control, never DEL.
bool isDisplayable(char32_t codePoint);

// The sanitiser. Puts the character as UTF-8 at dst, or '?' when it is not displayable,
// and returns the end (at most kMaxCharacterBytes written). The output buffer takes
// every character through it, or through the table below, so data can never form a
// control sequence on a device.
constexpr std::size_t kMaxCharacterBytes = 4;
char* putCharacterSlow(char* dst, char32_t codePoint);
inline char* putCharacter(char* dst, char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint < 0x7F) {
        *dst = static_cast<char>(codePoint);
        return dst + 1;
    }
    return putCharacterSlow(dst, codePoint);
}
// A single byte's character as putCharacter writes it, for the runs of bytes that are
// each drawn alone: up to three bytes and their count, or a count of 0 for the bytes
// that need a closer look (the controls 7, 8, 10 and 13, and the bytes that may start a
// one-cell sequence). Every other byte is drawn as its own glyph whatever follows it.
// All characters of the byte table lie below U+10000, and a sequence's character takes
// as many bytes as the sequence, so no byte written ever gives more than kMaxByteUtf8 out.
constexpr std::size_t kMaxByteUtf8 = 3;
struct Utf8Bytes {
    char bytes[kMaxByteUtf8];
    std::uint8_t length;
};
extern const std::array<Utf8Bytes, 256> kByteUtf8;
// Every byte's own glyph as putCharacter writes it, the controls and the bytes that may
// start a sequence too: how a byte of data is drawn when it is drawn alone (every byte of
// code page 852 data, and in UTF-8 data each byte that starts no one-cell sequence).
extern const std::array<Utf8Bytes, 256> kDataByteUtf8;

// Plain UTF-8 encoding (no check), for read-outs in tests and the memory console.
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace console
