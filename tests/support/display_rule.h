// The display rule as the output tests and the fuzz targets hold a backend to it, glyph
// by glyph, without the backends' shortcuts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/src/display.h"

namespace support {

// A character as the sanitiser puts it out.
inline std::string sanitised(char32_t codePoint) {
    char bytes[console::kMaxCharacterBytes];
    return {bytes, static_cast<std::size_t>(console::putCharacter(bytes, codePoint) - bytes)};
}

// A write as the rule takes it apart: in text the controls 7, 8, 10 and 13 act and take
// no cell; every other byte, and in data every byte, starts a glyph. `glyph` is called
// with each glyph's character, `control` with each control byte acting.
template <class OnGlyph, class OnControl>
void forEachGlyph(std::string_view bytes, bool isData, OnGlyph glyph, OnControl control) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[pos]);
        if (!isData &&
            (b == console::control::kBell || b == console::control::kBackspace ||
             b == console::control::kLineFeed || b == console::control::kCarriageReturn)) {
            control(b);
            ++pos;
            continue;
        }
        const console::Glyph g = console::nextGlyph(bytes, pos);
        glyph(g.codePoint);
        pos += g.length;
    }
}

// What stream mode writes for one piece: each glyph's character through the sanitiser, a
// line feed as "\n", nothing for the other controls; data shows its controls as glyphs.
inline void appendStreamOutput(std::string_view piece, bool isData, std::string& out) {
    forEachGlyph(
        piece, isData, [&](char32_t c) { out += sanitised(c); },
        [&](std::uint8_t control) {
            if (control == console::control::kLineFeed) out += '\n';
        });
}

} // namespace support
