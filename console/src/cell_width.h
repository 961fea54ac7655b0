// Which characters a terminal draws in exactly one cell, decided by the Unicode data:
// the table behind it is made at build time from the Unicode Character Database by
// tools/make_cell_table.py.
#pragma once

namespace console {

namespace detail {
bool isOneCellInTable(char32_t codePoint);
}

// True for a printable character of width 1: assigned; a letter, number, punctuation,
// symbol or space separator; not default-ignorable; not a Hangul medial vowel or final
// consonant (they join the syllable before them); not wide (East Asian Width W or F),
// Ambiguous counting as narrow. Marks, controls, format characters, surrogates, private
// use, unassigned code points and line and paragraph separators never are.
constexpr bool isOneCellCharacter(char32_t codePoint) {
    // Below the combining marks the data leaves out only the C0 and C1 controls, DEL and
    // the soft hyphen; cell_width.cpp checks this against the table when it compiles.
    if (codePoint < 0x300)
        return codePoint >= 0xA0 ? codePoint != 0xAD : codePoint >= 0x20 && codePoint < 0x7F;
    return detail::isOneCellInTable(codePoint);
}

} // namespace console
