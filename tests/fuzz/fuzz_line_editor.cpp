// Line input over arbitrary keys in small windows.
//
// Input: byte 0 the window width (1..24), byte 1 its height (1..6) and, in its top bit,
// whether the keys are given as keys (else as bytes a terminal sends, through the key
// decoder), byte 2 where the line starts, byte 3 the text colour and whether Ctrl+D ends
// the input; the rest is the keys. As bytes, 0xFF marks a pause longer than the escape
// time-out. As keys, each is a byte: below 0xC0 the key of that byte; 0xC0..0xC7 Home, End,
// Left, Right, Up, Down, Delete, Insert; 0xC8..0xCF an extended key of the next byte's code;
// 0xD0..0xDF a character of the code point in the next three bytes (UTF-8, any plane);
// 0xE0..0xFF the key of the next byte. Once the script is used up, every key is Enter.
//
// The cursor must stay inside the window on every call. The line must be what the keys
// make of it (overwrite in the middle, at most 254 characters, Backspace only at the end,
// Escape erases). At every key read the window must show exactly the line in the current
// colour from its first cell on, each character as the display model draws it
// (support/oracle_display.h), and nothing else; the cursor must stand at the edit
// position. Cells in rows that scrolled off the top are out of reach: what lies there is
// not shown, and while the edit position is there the cursor waits at the window's first
// cell; a line whose end goes there (erased, or pulled back by a narrower character) is
// moved on to end at that cell. How far the window scrolls follows from the line's end,
// worked out here: each time the end goes past the last row the window scrolls up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/src/key_decoder.h"
#include "console/src/line_editor.h"
#include "console/src/screen.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "support/oracle_display.h"

using namespace console;

namespace {

// The window as the editor left it when it asked for a key.
struct Shown {
    int x, y;
    std::uint64_t scrolls;
    std::vector<char32_t> characters;
    std::vector<std::uint8_t> attributes;
};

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
        atRead.push_back(shown());
        if (keys.empty()) return characterKey("\r");
        const Key k = keys.front();
        keys.pop_front();
        return k;
    }

    void checkCursor() const {
        FUZZ_REQUIRE(screen.x >= 1 && screen.x <= screen.width);
        FUZZ_REQUIRE(screen.y >= 1 && screen.y <= screen.height);
    }
    Shown shown() const {
        Shown s{screen.x, screen.y, screen.scrolls, {}, {}};
        for (int y = 1; y <= screen.height; ++y)
            for (int x = 1; x <= screen.width; ++x) {
                s.characters.push_back(cellAt(screen, x, y).character);
                s.attributes.push_back(cellAt(screen, x, y).attribute);
            }
        return s;
    }

    std::deque<Key> keys;
    std::vector<Shown> atRead; // at each key read, the last one the Enter that ends the line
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

// Keys as the console hands them on: one byte, or one UTF-8 sequence, or an extended code.
std::vector<Key> givenKeys(FuzzInput in) {
    static constexpr pc::Code kMoves[8] = {pc::kHome, pc::kEnd,  pc::kLeft,   pc::kRight,
                                           pc::kUp,   pc::kDown, pc::kDelete, pc::kInsert};
    std::vector<Key> keys;
    while (!in.empty()) {
        const std::uint8_t b = in.byte();
        if (b < 0xC0) {
            const char c = static_cast<char>(b);
            keys.push_back(characterKey(std::string_view(&c, 1)));
        } else if (b < 0xC8) {
            keys.push_back(extendedKey(kMoves[b - 0xC0]));
        } else if (b < 0xD0) {
            keys.push_back(extendedKey(in.byte()));
        } else if (b < 0xE0) {
            char32_t cp = static_cast<char32_t>(in.byte()) << 16;
            cp |= static_cast<char32_t>(in.byte()) << 8;
            cp = (cp | in.byte()) % 0x110000;
            if (cp >= 0xD800 && cp <= 0xDFFF) cp ^= 0x2000; // out of the surrogates
            std::string utf8;
            oracle::appendUtf8(utf8, cp);
            keys.push_back(characterKey(utf8));
        } else {
            const char c = static_cast<char>(in.byte());
            keys.push_back(characterKey(std::string_view(&c, 1)));
        }
    }
    return keys;
}

// The line the keys make, character by character.
struct ModelLine {
    std::vector<std::string> characters;
    std::size_t position = 0;
    bool endOfInput = false;
};

// Applies one key; false when it ends the line.
bool apply(ModelLine& m, const Key& k, bool ctrlDEndsInput) {
    auto& c = m.characters;
    std::size_t& pos = m.position;
    if (k.type == Key::Type::Extended) {
        if (k.code == pc::kHome) pos = 0;
        if (k.code == pc::kEnd) pos = c.size();
        if (k.code == pc::kLeft && pos > 0) --pos;
        if (k.code == pc::kRight && pos < c.size()) ++pos;
        return true;
    }
    const std::string bytes(k.bytes());
    if (bytes == "\r" || bytes == "\n") return false;
    if (bytes == "\b" || bytes == "\x13") {
        if (!c.empty() && pos == c.size()) pos = (c.pop_back(), c.size());
        return true;
    }
    if (bytes == "\x1b" || bytes == "\x19") {
        c.clear();
        pos = 0;
        return true;
    }
    if (bytes == "\x1a") return true;
    if (bytes == "\x04" && ctrlDEndsInput && c.empty()) {
        m.endOfInput = true;
        return false;
    }
    if (bytes.empty()) return true;
    if (pos < c.size()) {
        c[pos++] = bytes;
    } else if (c.size() < static_cast<std::size_t>(kMaxLineCharacters)) {
        c.push_back(bytes);
        ++pos;
    }
    return true;
}

long long cellsBefore(const std::vector<std::string>& characters, std::size_t pos) {
    long long cells = 0;
    for (std::size_t i = 0; i < pos; ++i) cells += oracle::cellCount(characters[i]);
    return cells;
}

// Where the line stands, in cells counted from the window's first cell before any scroll.
struct Placement {
    long long start;       // the line's first cell
    std::uint64_t scrolls; // rows the window has scrolled
};

// The window must show the line at its place and nothing else, the cursor at the edit
// position (or the first cell while that is scrolled off).
void checkShown(const Shown& s, int w, int h, const ModelLine& m, const Placement& p,
                std::uint8_t attribute) {
    FUZZ_REQUIRE(s.scrolls == p.scrolls);
    const long long top = static_cast<long long>(p.scrolls) * w; // the window's first cell
    const long long edit = std::max(p.start + cellsBefore(m.characters, m.position) - top, 0LL);
    FUZZ_REQUIRE(s.x == edit % w + 1 && s.y == edit / w + 1);
    std::vector<char32_t> cells; // each character drawn as it was typed, alone
    for (const std::string& c : m.characters)
        oracle::forEachShown(
            c, 0, oracle::Encoding::Utf8, [&](char32_t character) { cells.push_back(character); },
            [](std::uint8_t) {});
    for (int cell = 0; cell < w * h; ++cell) {
        const long long i = top + cell - p.start;
        const auto at = static_cast<std::size_t>(cell);
        if (i >= 0 && i < static_cast<long long>(cells.size())) {
            FUZZ_REQUIRE(s.characters[at] == cells[static_cast<std::size_t>(i)]);
            FUZZ_REQUIRE(s.attributes[at] == attribute);
        } else {
            FUZZ_REQUIRE(s.characters[at] == U' ');
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const int w = 1 + data[0] % 24;
    const int h = 1 + (data[1] & 0x7F) % 6;
    const bool keysGiven = (data[1] & 0x80) != 0;
    const bool ctrlDEndsInput = (data[3] & 0x80) != 0;
    ScriptedConsole con(w, h);
    con.setTextColor(data[3] & 0x7F);
    con.moveCursor(1 + data[2] % w, 1 + (data[2] / w) % h);
    const int startCell = (con.screen.y - 1) * w + (con.screen.x - 1);
    const auto attribute = static_cast<std::uint8_t>(data[3] & 0x0F); // on black, as at the start

    const std::vector<Key> keys =
        keysGiven ? givenKeys(FuzzInput(data + 4, size - 4)) : decodeScript(data + 4, size - 4);
    con.keys.assign(keys.begin(), keys.end());
    const EditedLine got = editLine(con, ctrlDEndsInput);
    con.checkCursor();

    // The keys again, on the model: the line and its place at each key read.
    ModelLine m;
    Placement p{startCell, 0};
    std::size_t read = 0;
    const auto rowOf = [&](long long cell) {
        return (cell - static_cast<long long>(p.scrolls) * w) / w + 1; // in the window
    };
    for (;;) {
        FUZZ_REQUIRE(read < con.atRead.size());
        checkShown(con.atRead[read], w, h, m, p, attribute);
        const Key k = read < keys.size() ? keys[read] : characterKey("\r");
        ++read;
        if (!apply(m, k, ctrlDEndsInput)) break;
        long long end = p.start + cellsBefore(m.characters, m.characters.size());
        const long long top = static_cast<long long>(p.scrolls) * w;
        if (end < top) { // moved on to end at the first cell
            p.start += top - end;
            end = top;
        }
        // Drawn up to its end: past the last row the window scrolls.
        if (rowOf(end) > h) p.scrolls += static_cast<std::uint64_t>(rowOf(end) - h);
    }
    FUZZ_REQUIRE(read == con.atRead.size());

    std::string expectedText;
    for (const std::string& c : m.characters) expectedText += c;
    FUZZ_REQUIRE(got.endOfInput == m.endOfInput);
    FUZZ_REQUIRE(got.text == expectedText);
    if (got.endOfInput) return 0;
    // Enter goes to the row after the line's end, scrolling once more from the last row.
    const long long end = p.start + cellsBefore(m.characters, m.characters.size());
    const long long endRow = rowOf(end);
    FUZZ_REQUIRE(con.screen.x == 1);
    if (endRow == h) {
        FUZZ_REQUIRE(con.screen.y == h && con.screen.scrolls == p.scrolls + 1);
    } else {
        FUZZ_REQUIRE(con.screen.y == endRow + 1 && con.screen.scrolls == p.scrolls);
    }
    return 0;
}
