/*
 * Turns a colour attribute or a cursor position into the bytes of one control sequence, appended
 * piece by piece into a fixed buffer that is returned by value, so nothing is allocated.
 */
#include "console/src/terminal_output.h"

#include <charconv>
#include <cstring>

namespace console {

namespace {

class SequenceBuilder {
  public:
    SequenceBuilder& text(std::string_view s) {
        // No bound is checked here, so the pieces must fit the 24 bytes; the longest colour
        // sequence takes 11.
        std::memcpy(s_.bytes + s_.length, s.data(), s.size());
        s_.length = static_cast<std::uint8_t>(s_.length + s.size());
        return *this;
    }
    SequenceBuilder& number(int n) {
        char* const at = s_.bytes + s_.length;
        const auto end = std::to_chars(at, s_.bytes + sizeof s_.bytes, n).ptr;
        s_.length = static_cast<std::uint8_t>(end - s_.bytes);
        return *this;
    }
    Sequence done() const { return s_; }

  private:
    Sequence s_;
};

// SGR colour index (black, red, green, yellow, blue, magenta, cyan, white) of a PC colour
// 0..7 (black, blue, green, cyan, red, magenta, brown, light grey).
int sgrColorIndex(int pcColor) {
    static constexpr int kToSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // The mask folds bright 8..15 onto 0..7; the caller adds the brightness through its base, 90
    // or 100.
    return kToSgr[pcColor & 7];
}

} // namespace

Sequence sgrForAttribute(std::uint8_t attribute) {
    const int fg = attribute & 15;
    const int bg = (attribute >> 4) & 7;
    const bool brightBg = (attribute & 128) != 0;
    // Attribute 0x1E has fg 14 and bg 1, giving 90+3 and 40+4: ESC [0;93;44m.
    return SequenceBuilder()
        .text("\x1b[0;")
        .number((fg >= 8 ? 90 : 30) + sgrColorIndex(fg))
        .text(";")
        .number((brightBg ? 100 : 40) + sgrColorIndex(bg))
        .text("m")
        .done();
}

Sequence cursorPosition(int x, int y) {
    // The row goes first: x 5, y 12 gives ESC [12;5H.
    return SequenceBuilder().text("\x1b[").number(y).text(";").number(x).text("H").done();
}

} // namespace console
