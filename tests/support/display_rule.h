// The display rule as the output tests and the stream-output fuzz target hold a backend
// to it, unit by unit, without the backends' shortcuts.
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

// What stream mode writes for one piece: each cell's character through the sanitiser, a
// line feed as "\n", nothing for the other controls; data shows its controls as glyphs.
inline void appendStreamOutput(std::string_view piece, bool isData, std::string& out) {
    using console::UnitKind;
    for (std::size_t pos = 0; pos < piece.size();) {
        console::DisplayUnit unit = console::nextDisplayUnit(piece, pos);
        if (isData && unit.kind != UnitKind::Cell)
            unit = {UnitKind::Cell, 1,
                    console::glyphForByte(static_cast<std::uint8_t>(piece[pos]))};
        pos += unit.length;
        if (unit.kind == UnitKind::LineFeed) out += '\n';
        if (unit.kind == UnitKind::Cell) out += sanitised(unit.codePoint);
    }
}

} // namespace support
