#include "console/src/terminal_output.h"

namespace console {

namespace {

void appendNumber(std::string& out, int n) {
    out += std::to_string(n);
}

} // namespace

int sgrColorIndex(int pcColor) {
    static constexpr int toSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return toSgr[pcColor & 7];
}

void appendSgrForAttribute(std::string& out, std::uint8_t attribute) {
    const int fg = attribute & 15;
    const int bg = (attribute >> 4) & 7;
    const bool brightBg = (attribute & 128) != 0;
    out += "\x1b[0;";
    appendNumber(out, (fg >= 8 ? 90 : 30) + sgrColorIndex(fg));
    out += ';';
    appendNumber(out, (brightBg ? 100 : 40) + sgrColorIndex(bg));
    out += 'm';
}

void appendCursorPosition(std::string& out, int x, int y) {
    out += "\x1b[";
    appendNumber(out, y);
    out += ';';
    appendNumber(out, x);
    out += 'H';
}

void appendClearScreen(std::string& out) {
    out += "\x1b[H\x1b[2J";
}

void appendEraseRow(std::string& out) {
    out += "\x1b[2K";
}

} // namespace console
