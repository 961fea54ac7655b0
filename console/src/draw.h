// The one place where written bytes are taken apart into display units and applied to
// the screen model. A device is told what each unit did to the model, so that it draws
// the same; the model alone (applyBytes) uses a device that draws nothing.
//
// A device offers:
//   static constexpr bool kTakesGlyphRuns;     runs of single-glyph bytes in one call
//   std::size_t glyphRun(std::string_view);    (only if so) draws such a run at the front
//                                              of the bytes, returns how many it took
//   void cell(char32_t, Advance);              a character drawn, and where it left the cursor
//   void lineFeed(bool scrolled);
//   void carriageReturn();
//   void backspace();
// The bell does nothing anywhere.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/src/display.h"
#include "console/src/screen_model.h"

namespace console {

// The first `dataLength` bytes come from a data file: a control among them (7, 8, 10,
// 13) is drawn as its glyph, so data never moves the cursor.
template <class Device>
void drawBytes(Screen& s, std::string_view bytes, std::size_t dataLength, Device& device) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if constexpr (Device::kTakesGlyphRuns) {
            // The cells that stay on the row (not the last one, which wraps) in one run;
            // the cursor moves by their count. Such a model keeps no cells. A byte below
            // the blank goes unit by unit: mostly it is the line feed of a line end.
            if (static_cast<std::uint8_t>(bytes[pos]) >= 0x20) {
                const auto room = static_cast<std::size_t>(s.width - s.x);
                const std::size_t taken =
                    device.glyphRun({bytes.data() + pos, std::min(room, bytes.size() - pos)});
                s.x += static_cast<int>(taken);
                pos += taken;
                if (pos == bytes.size()) break;
            }
        }
        // Text: the controls act. In data they are drawn like every other byte.
        if (pos >= dataLength) {
            switch (static_cast<std::uint8_t>(bytes[pos])) {
            case control::kCarriageReturn:
                carriageReturn(s);
                device.carriageReturn();
                ++pos;
                continue;
            case control::kLineFeed:
                device.lineFeed(lineFeed(s));
                ++pos;
                continue;
            case control::kBackspace:
                backspace(s);
                device.backspace();
                ++pos;
                continue;
            case control::kBell:
                ++pos;
                continue;
            default:
                break;
            }
        }
        const Glyph cell = nextCell(bytes, pos);
        pos += cell.length;
        device.cell(cell.codePoint, drawCell(s, cell.codePoint));
    }
}

} // namespace console
