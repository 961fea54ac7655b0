// Line input over arbitrary typed bytes in small windows.
//
// Input: byte 0 the window width (1..24), byte 1 its height (1..6), byte 2 where the
// line starts, byte 3 the text colour and whether Ctrl+D ends the input; the rest is
// typed, 0xFF marking a pause longer than the escape time-out. Once the script is used
// up, every key is Enter. The cursor must stay inside the window on every call, the
// line must be what the keys make of it (overwrite in the middle, at most 254
// characters, Backspace only at the end, Escape erases), and when nothing scrolled the
// screen must show exactly the line in the current colour.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/src/display.h"
#include "console/src/key_decoder.h"
#include "console/src/line_editor.h"
#include "console/src/screen.h"
#include "fuzz_check.h"
#include "support/display_rule.h"

using namespace console;

namespace {

class ScriptedConsole : public InteractiveBackend {
  public:
    ScriptedConsole(int w, int h) : InteractiveBackend(makeScreen(w, h, true)) {}

    void clearScreen() override {
        InteractiveBackend::clearScreen();
        checkCursor();
    }
    void moveCursor(int x, int y) override {
        InteractiveBackend::moveCursor(x, y);
        checkCursor();
    }
    void write(std::string_view bytes, std::size_t dataLength,
               console::DataEncoding encoding) override {
        InteractiveBackend::write(bytes, dataLength, encoding);
        checkCursor();
    }
    Key nextKey() override {
        checkCursor();
        if (keys.empty()) return characterKey("\r");
        const Key k = keys.front();
        keys.pop_front();
        return k;
    }

    void checkCursor() const {
        FUZZ_REQUIRE(screen.x >= 1 && screen.x <= screen.width);
        FUZZ_REQUIRE(screen.y >= 1 && screen.y <= screen.height);
    }

    std::deque<Key> keys;
};

std::vector<Key> decodeScript(const std::uint8_t* data, std::size_t size) {
    KeyDecoder d;
    std::vector<Key> keys;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0xFF) {
            d.feed(std::string_view(reinterpret_cast<const char*>(data + begin), i - begin), keys);
            d.elapsed(KeyDecoder::kEscapeTimeoutMs, keys);
            begin = i + 1;
        }
    }
    return keys;
}

// What the keys make of the line, character by character.
struct ModelLine {
    std::vector<std::string> characters;
    bool endOfInput = false;
};

ModelLine model(const std::vector<Key>& keys, bool ctrlDEndsInput) {
    ModelLine m;
    std::size_t pos = 0;
    for (const Key& k : keys) {
        auto& c = m.characters;
        if (k.type == Key::Type::Extended) {
            if (k.code == pc::kHome) pos = 0;
            if (k.code == pc::kEnd) pos = c.size();
            if (k.code == pc::kLeft && pos > 0) --pos;
            if (k.code == pc::kRight && pos < c.size()) ++pos;
            continue;
        }
        const std::string bytes(k.bytes());
        if (bytes == "\r" || bytes == "\n") return m;
        if (bytes == "\b" || bytes == "\x13") {
            if (!c.empty() && pos == c.size()) pos = (c.pop_back(), c.size());
            continue;
        }
        if (bytes == "\x1b" || bytes == "\x19") {
            c.clear();
            pos = 0;
            continue;
        }
        if (bytes == "\x1a") continue;
        if (bytes == "\x04" && ctrlDEndsInput && c.empty()) {
            m.endOfInput = true;
            return m;
        }
        if (pos < c.size()) {
            c[pos++] = bytes;
        } else if (c.size() < static_cast<std::size_t>(kMaxLineCharacters)) {
            c.push_back(bytes);
            ++pos;
        }
    }
    return m; // the Enter given once the script is used up
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const int w = 1 + data[0] % 24;
    const int h = 1 + data[1] % 6;
    const bool ctrlDEndsInput = (data[3] & 0x80) != 0;
    ScriptedConsole con(w, h);
    con.setTextColor(data[3] & 0x7F);
    con.moveCursor(1 + data[2] % w, 1 + (data[2] / w) % h);
    const int startCell = (con.screen.y - 1) * w + (con.screen.x - 1);

    const std::vector<Key> keys = decodeScript(data + 4, size - 4);
    con.keys.assign(keys.begin(), keys.end());
    const ModelLine expected = model(keys, ctrlDEndsInput);
    const EditedLine got = editLine(con, ctrlDEndsInput);
    con.checkCursor();

    std::string expectedText;
    for (const std::string& c : expected.characters) expectedText += c;
    FUZZ_REQUIRE(got.endOfInput == expected.endOfInput);
    FUZZ_REQUIRE(got.text == expectedText);
    if (got.endOfInput) return 0;
    FUZZ_REQUIRE(con.screen.x == 1);

    // The cells the line should show: each character drawn as it was typed, alone.
    std::vector<char32_t> cells;
    for (const std::string& c : expected.characters)
        support::forEachGlyph(
            c, false, [&](char32_t character) { cells.push_back(character); }, [](std::uint8_t) {});
    if (con.screen.scrolls != 0) return 0;
    for (int cell = 0; cell < w * h; ++cell) {
        const Cell& shown = cellAt(con.screen, cell % w + 1, cell / w + 1);
        const int i = cell - startCell;
        if (i >= 0 && i < static_cast<int>(cells.size())) {
            FUZZ_REQUIRE(shown.character == cells[static_cast<std::size_t>(i)]);
            FUZZ_REQUIRE(shown.attribute == con.screen.attribute);
        } else {
            FUZZ_REQUIRE(shown.character == U' ');
        }
    }
    return 0;
}
