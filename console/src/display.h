// How bytes written to the console become cells, and the sanitiser through which every
// character reaches an output device.
//
// Each drawn byte takes one cell: 0 a blank, 1..31 the PC glyphs, 32..126 ASCII, 127 a
// house, 128..255 the code page 852 character. A valid shortest-form UTF-8 sequence of
// a character a terminal draws in one cell (isOneCellCharacter: printable, not wide,
// not combining) is one cell with its character instead, so UTF-8 data shows right;
// every other sequence is drawn byte by byte. 7, 8, 10 and 13 are controls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/src/cell_width.h"

namespace console {

enum class UnitKind : std::uint8_t { Cell, CarriageReturn, LineFeed, Backspace, Bell };

struct DisplayUnit {
    UnitKind kind = UnitKind::Cell;
    std::uint8_t length = 1; // bytes taken from the input
    char32_t codePoint = 0;  // Cell: the character drawn
};

// The glyph drawn for each single byte (for 7, 8, 10, 13 the glyph a cell would show,
// though these bytes act as controls when written).
extern const std::array<char32_t, 256> kByteGlyphs;
inline char32_t glyphForByte(std::uint8_t byte) {
    return kByteGlyphs[byte];
}

// A character drawn in one cell and the bytes it takes.
struct Glyph {
    char32_t codePoint = 0;
    std::uint8_t length = 0; // bytes taken; 0: none
};

// The valid shortest-form UTF-8 sequence at bytes[pos] when it is a one-cell character;
// length 0 when there is none.
Glyph acceptedSequenceAt(std::string_view bytes, std::size_t pos);

// The lead bytes of the UTF-8 sequences of two to four bytes (U+0080..U+10FFFF), so of
// every one-cell character past ASCII; any other byte is drawn as its glyph whatever
// follows it.
constexpr bool mayStartOneCellSequence(std::uint8_t byte) {
    return byte >= 0xC2 && byte <= 0xF4;
}

// The bytes that act when written as text.
namespace control {
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kCarriageReturn = 13;
} // namespace control

// The cell drawn for the bytes at bytes[pos] (pos < size), whatever they do when they
// act: a one-cell sequence's character, or the glyph of the one byte.
inline Glyph nextCell(std::string_view bytes, std::size_t pos) {
    const auto b = static_cast<std::uint8_t>(bytes[pos]);
    if (mayStartOneCellSequence(b)) {
        const Glyph s = acceptedSequenceAt(bytes, pos);
        if (s.length != 0) return s;
    }
    return {glyphForByte(b), 1};
}

// What a byte of text does: one of the controls, or Cell for every other byte.
constexpr UnitKind controlKind(std::uint8_t byte) {
    switch (byte) {
    case control::kBell:
        return UnitKind::Bell;
    case control::kBackspace:
        return UnitKind::Backspace;
    case control::kLineFeed:
        return UnitKind::LineFeed;
    case control::kCarriageReturn:
        return UnitKind::CarriageReturn;
    default:
        return UnitKind::Cell;
    }
}

// The next unit of a write of text starting at bytes[pos] (pos < size).
inline DisplayUnit nextDisplayUnit(std::string_view bytes, std::size_t pos) {
    const UnitKind kind = controlKind(static_cast<std::uint8_t>(bytes[pos]));
    if (kind != UnitKind::Cell) return {kind, 1, 0};
    const Glyph cell = nextCell(bytes, pos);
    return {UnitKind::Cell, cell.length, cell.codePoint};
}

// Length of the character at bytes[pos] for counting typed or read characters: a valid
// shortest-form UTF-8 sequence of any range counts as one, every other byte as one.
std::size_t characterLengthAt(std::string_view bytes, std::size_t pos);

// The code page 852 byte (128..255) showing this character, or -1.
int codePage852ByteFor(char32_t codePoint);

// True for the characters the display rule can produce and nothing else: printable
// ASCII, the one-cell characters and the glyphs of the byte table; never a C0 or C1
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
// A single byte's glyph as putCharacter writes it, for the runs of bytes that are each
// drawn alone: up to three bytes and their count, or a count of 0 for the bytes that
// need a closer look (the controls 7, 8, 10 and 13, and the bytes that may start a
// one-cell sequence). Every other byte is drawn as its glyph whatever follows it. All
// glyphs lie below U+10000, and a sequence's character takes as many bytes as the
// sequence, so no byte written ever gives more than kMaxGlyphBytes out.
constexpr std::size_t kMaxGlyphBytes = 3;
struct EncodedGlyph {
    char bytes[kMaxGlyphBytes];
    std::uint8_t length;
};
extern const std::array<EncodedGlyph, 256> kSingleByteGlyphs;

// Plain UTF-8 encoding (no check), for read-outs in tests and the memory console.
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace console
