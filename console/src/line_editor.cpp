#include "console/src/line_editor.h"

#include <algorithm>
#include <vector>

#include "console/keys.h"
#include "console/src/display.h"

namespace console {

namespace {

// The characters the editor acts on.
constexpr std::uint8_t kBackspace = '\b';
constexpr std::uint8_t kEnter = '\r';
constexpr std::uint8_t kLineFeed = '\n'; // Ctrl+J: taken as Enter, it cannot be drawn
constexpr std::uint8_t kCtrlD = 4;
constexpr std::uint8_t kCtrlS = 19;
constexpr std::uint8_t kCtrlY = 25;
constexpr std::uint8_t kCtrlZ = 26;
constexpr std::uint8_t kEscape = 27;

// The line is drawn at its cells from `start` on, each character as it was typed. Cells in
// rows that scrolled off the top are out of reach: nothing of the line is drawn there, and
// while the edit position lies there the cursor waits at the window's first cell. The
// line's end is always in the window.
struct Editor {
    Backend& console;
    std::vector<std::string> characters; // one entry per typed character, bytes as typed
    std::vector<int> widths;             // cells each character takes
    std::size_t position = 0;            // edit position, 0..characters.size()
    long long start = 0;                 // window cell index of the line's first cell
    int cellsOnScreen = 0;               // cells the line occupies on screen now

    long long cellOf(std::size_t index) const {
        long long cell = start;
        for (std::size_t i = 0; i < index; ++i) cell += widths[i];
        return cell;
    }

    // Cells scrolled off the top are out of reach; such a target goes to the first cell.
    void moveToCell(long long cell) {
        const int w = console.screen.width;
        if (cell < 0) cell = 0;
        const int x = static_cast<int>(cell % w) + 1;
        const int y = static_cast<int>(cell / w) + 1;
        if (x == console.screen.x && y == console.screen.y) return; // nothing to send
        console.moveCursor(x, y);
    }

    // Writes through the backend and keeps `start` right when the window scrolls.
    void echo(std::string_view bytes) {
        const std::uint64_t before = console.screen.scrolls;
        console.write(bytes, 0, DataEncoding::Utf8);
        start -= static_cast<long long>(console.screen.scrolls - before) * console.screen.width;
    }

    // Character i at its cells, the cursor there already. Of a character whose first cells
    // scrolled off only the rest is drawn, from the first cell: such a character takes a
    // cell per byte (only a one-cell character is drawn whole as one), so its last bytes
    // are its last cells.
    void drawCharacter(std::size_t i) {
        const long long cell = cellOf(i);
        if (cell >= 0) {
            echo(characters[i]);
            return;
        }
        const long long shown = cell + widths[i];
        if (shown <= 0) return;
        const std::string_view bytes = characters[i];
        echo(bytes.substr(bytes.size() - static_cast<std::size_t>(shown)));
    }

    // Redraws from character `from` to the end, blanks what the line no longer covers,
    // and puts the cursor at the edit position.
    void redrawFrom(std::size_t from) {
        while (from < characters.size() && cellOf(from + 1) <= 0) ++from; // wholly scrolled off
        if (from < characters.size()) {
            moveToCell(cellOf(from));
            // Each character alone, as when it was typed: joined, the bytes of neighbouring
            // characters could form one UTF-8 cell and the cell count would be off.
            for (std::size_t i = from; i < characters.size(); ++i) drawCharacter(i);
        }
        // The cells the line covered before and no longer does, those in the window.
        const long long end = cellOf(characters.size());
        const int total = static_cast<int>(end - start);
        const long long blanks = std::max(start + cellsOnScreen, 0LL) - std::max(end, 0LL);
        if (blanks > 0) {
            moveToCell(end);
            echo(std::string(static_cast<std::size_t>(blanks), ' '));
        }
        cellsOnScreen = total;
        // A line whose end went into the rows scrolled off (erased, or its end pulled back)
        // is moved on to end at the window's first cell: none of it shows either way, and
        // what is typed next is drawn where the line has it.
        if (end < 0) start -= end;
        moveToCell(cellOf(position));
    }

    void type(const Key& key) {
        const std::string bytes(key.bytes());
        if (position < characters.size()) {
            characters[position] = bytes;
            widths[position] = displayWidth(bytes);
            ++position;
            redrawFrom(position - 1);
            return;
        }
        if (characters.size() >= static_cast<std::size_t>(kMaxLineCharacters)) return;
        characters.push_back(bytes);
        widths.push_back(displayWidth(bytes));
        ++position;
        drawCharacter(position - 1); // the cursor is at the line's end, or at the first cell
        cellsOnScreen += widths.back();
    }

    void removeLast() {
        if (characters.empty() || position != characters.size()) return;
        characters.pop_back();
        widths.pop_back();
        position = characters.size();
        redrawFrom(position);
    }

    void eraseAll() {
        characters.clear();
        widths.clear();
        position = 0;
        redrawFrom(0);
    }

    void moveTo(std::size_t index) {
        position = index;
        moveToCell(cellOf(position));
    }

    std::string finish() {
        moveToCell(cellOf(characters.size()));
        echo("\r\n");
        std::string text;
        for (const std::string& c : characters) text += c;
        return text;
    }
};

} // namespace

EditedLine editLine(Backend& console, bool ctrlDEndsInput) {
    Editor ed{console, {}, {}, 0, 0, 0};
    ed.start = static_cast<long long>(console.screen.y - 1) * console.screen.width +
               (console.screen.x - 1);
    for (;;) {
        const Key key = console.nextKey();
        if (key.type == Key::Type::Extended) {
            switch (key.code) {
            case pc::kHome:
                ed.moveTo(0);
                break;
            case pc::kEnd:
                ed.moveTo(ed.characters.size());
                break;
            case pc::kLeft:
                if (ed.position > 0) ed.moveTo(ed.position - 1);
                break;
            case pc::kRight:
                if (ed.position < ed.characters.size()) ed.moveTo(ed.position + 1);
                break;
            default:
                break;
            }
            continue;
        }
        if (key.length == 0) continue;
        if (key.length == 1) {
            switch (static_cast<std::uint8_t>(key.text[0])) {
            case kEnter:
            case kLineFeed:
                return {ed.finish(), false};
            case kBackspace:
            case kCtrlS:
                ed.removeLast();
                continue;
            case kEscape:
            case kCtrlY:
                ed.eraseAll();
                continue;
            case kCtrlZ:
                continue;
            case kCtrlD:
                if (ctrlDEndsInput && ed.characters.empty()) return {"", true};
                break;
            default:
                break;
            }
        }
        ed.type(key);
    }
}

std::string InteractiveBackend::readLine() {
    return editLine(*this, false).text;
}

sysio::ReadStatus InteractiveBackend::readStandardInput(std::string& chunk) {
    EditedLine line = editLine(*this, true);
    if (line.endOfInput) return sysio::ReadStatus::End;
    chunk += line.text;
    chunk += '\n';
    return sysio::ReadStatus::Data;
}

} // namespace console
