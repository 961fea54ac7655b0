#include "console/src/terminal_backend.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sys/ioctl.h>

#include "console/src/terminal_mode.h"
#include "sysio/file_io.h"

namespace console {

namespace {

class SequenceBuilder {
  public:
    SequenceBuilder& text(std::string_view s) {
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
    return kToSgr[pcColor & 7];
}

// The terminal's size now; 0 for what is not known.
void terminalSize(int fd, int& columns, int& rows) {
    winsize size{};
    const bool known = ::ioctl(fd, TIOCGWINSZ, &size) == 0;
    columns = known ? size.ws_col : 0;
    rows = known ? size.ws_row : 0;
}

// A cell that shows nothing: a blank on black.
bool showsNothing(const Cell& cell) {
    return cell.character == U' ' && (cell.attribute & 0xF0) == 0;
}

} // namespace

Sequence sgrForAttribute(std::uint8_t attribute) {
    const int fg = attribute & 15;
    const int bg = (attribute >> 4) & 7;
    const bool brightBg = (attribute & 128) != 0;
    return SequenceBuilder()
        .text("\x1b[0;")
        .number((fg >= 8 ? 90 : 30) + sgrColorIndex(fg))
        .text(";")
        .number((brightBg ? 100 : 40) + sgrColorIndex(bg))
        .text("m")
        .done();
}

Sequence cursorPosition(int x, int y) {
    return SequenceBuilder().text("\x1b[").number(y).text(";").number(x).text("H").done();
}

TerminalBackend::TerminalBackend(int inputFd, int outputFd, int width, int height)
    : InteractiveBackend(makeScreen(width, height)), device_(outputFd), inputFd_(inputFd) {}

TerminalBackend::~TerminalBackend() {
    out_.flushAtEnd();
}

// Where the terminal's cursor stood at the start is not known: the first output
// places it where the model says.
void TerminalBackend::ensurePosition() {
    if (positionKnown_) return;
    out_.appendControl(cursorPosition(screen.x, screen.y).view());
    positionKnown_ = true;
}

void TerminalBackend::ensureColors() {
    sendColors(screen.attribute);
}

void TerminalBackend::sendColors(std::uint8_t attribute) {
    if (colorsOff_ || colorsSent_ == attribute) return;
    out_.appendControl(sgrForAttribute(attribute).view());
    colorsSent_ = attribute;
    noteProgramColors(device_.fd()); // the end gives the terminal its own back
}

// The terminal was given back on a stop and the shell wrote meanwhile.
void TerminalBackend::forgetTerminalState() {
    positionKnown_ = false;
    colorsSent_ = -1;
}

void TerminalBackend::drawAgain() {
    forgetTerminalState();
    if (!windowDrawn_) return;
    for (int y = 1; y <= screen.height; ++y) {
        out_.appendControl(cursorPosition(1, y).view());
        for (int x = 1; x <= screen.width; ++x) {
            const Cell& cell = cellAt(screen, x, y);
            sendColors(cell.attribute);
            out_.appendCell(cell.character);
        }
    }
    ensurePosition();
}

bool TerminalBackend::viewFor(int columns, int rows) {
    // A taller terminal would not scroll where the window does, so any other size than the
    // window's gets the view (unknown: the window's).
    viewing_ = columns > 0 && rows > 0 && (columns != screen.width || rows != screen.height);
    viewColumns_ = columns;
    viewRows_ = rows;
    viewShown_.clear(); // the shell wrote over it
    viewCursorX_ = viewCursorY_ = 0;
    return viewing_;
}

void TerminalBackend::takenAgain(int columns, int rows) {
    forgetTerminalState();
    if (windowDrawn_ && viewFor(columns, rows)) {
        drawView();
        return;
    }
    viewing_ = false;
    drawAgain();
}

// The rows of the view: each window row from its first cell, a piece of the view's width
// at a time; drawn from the first that fits so that the last that holds something, and
// the cursor, show.
void TerminalBackend::drawView() {
    const int w = std::min(viewColumns_, screen.width);
    struct Piece {
        int y;      // the window's row
        int firstX; // its first cell in the piece
    };
    std::vector<Piece> pieces;
    std::size_t cursorPiece = 0;
    std::size_t lastUsed = 0;
    for (int y = 1; y <= screen.height; ++y) {
        int used = screen.width;
        while (used > 0 && showsNothing(cellAt(screen, used, y))) --used;
        if (y == screen.y) used = std::max(used, screen.x);
        const std::size_t first = pieces.size();
        for (int x = 1; x <= std::max(used, 1); x += w) pieces.push_back({y, x});
        if (used > 0) lastUsed = pieces.size() - 1;
        if (y == screen.y) cursorPiece = first + static_cast<std::size_t>((screen.x - 1) / w);
    }
    const std::size_t h = std::min(static_cast<std::size_t>(viewRows_), pieces.size());
    std::size_t top = lastUsed + 1 >= h ? lastUsed + 1 - h : 0;
    top = std::min(top, cursorPiece);
    viewShown_.resize(h * static_cast<std::size_t>(w), Cell{0, 0}); // 0: never sent
    bool rowsSent = false;
    for (std::size_t r = 0; r < h; ++r) {
        const Piece& piece = pieces[top + r];
        const Cell& last = cellAt(screen, screen.width, piece.y);
        Cell* const shown = viewShown_.data() + r * static_cast<std::size_t>(w);
        const auto cellOfPiece = [&](int i) {
            const int x = piece.firstX + i;
            return x <= screen.width ? cellAt(screen, x, piece.y) : Cell{U' ', last.attribute};
        };
        bool same = true;
        for (int i = 0; i < w && same; ++i) same = shown[i] == cellOfPiece(i);
        if (same) continue;
        out_.appendControl(cursorPosition(1, static_cast<int>(r) + 1).view());
        for (int i = 0; i < w; ++i) {
            const Cell cell = cellOfPiece(i);
            sendColors(cell.attribute);
            out_.appendCell(cell.character);
            shown[i] = cell;
        }
        rowsSent = true;
    }
    const int x = (screen.x - 1) % w + 1;
    const int y = static_cast<int>(cursorPiece - top) + 1;
    if (!rowsSent && x == viewCursorX_ && y == viewCursorY_) return;
    out_.appendControl(cursorPosition(x, y).view());
    viewCursorX_ = x;
    viewCursorY_ = y;
}

void TerminalBackend::noticeSize() {
    int columns, rows;
    terminalSize(device_.fd(), columns, rows);
    takenAgain(columns, rows);
}

void TerminalBackend::noticeResume() {
    if (takeResumed()) noticeSize();
}

void TerminalBackend::clearScreen() {
    if (takeResumed()) { // the clear draws the window anew, or its view
        forgetTerminalState();
        int columns, rows;
        terminalSize(device_.fd(), columns, rows);
        viewFor(columns, rows);
    }
    if (viewing_) {
        clearWindow(screen);
        windowDrawn_ = true;
        return;
    }
    clearWindow(screen);
    ensureColors();
    out_.appendControl(kClearScreen);
    positionKnown_ = true;
    windowDrawn_ = true;
}

void TerminalBackend::moveCursor(int x, int y) {
    noticeResume();
    if (viewing_) {
        placeCursor(screen, x, y);
        return;
    }
    if (!placeCursor(screen, x, y)) return;
    out_.appendControl(cursorPosition(x, y).view());
    positionKnown_ = true;
}

// A wrap and a scroll are sent explicitly, and the new bottom row is blanked in the
// current colours, as the model has it.
struct TerminalBackend::Drawing {
    static constexpr bool kTakesGlyphRuns = false;
    TerminalBackend& t;

    void cell(char32_t codePoint, Advance advance) {
        t.ensureColors();
        t.out_.appendCell(codePoint);
        if (advance != Advance::SameRow) t.out_.appendControl("\r\n");
        if (advance == Advance::Scrolled) t.out_.appendControl(kEraseRow);
    }
    void lineFeed(bool scrolled) {
        t.out_.appendControl("\n");
        if (!scrolled) return;
        t.ensureColors();
        t.out_.appendControl(kEraseRow);
    }
    void carriageReturn() { t.out_.appendControl("\r"); }
    void backspace() { t.out_.appendControl("\b"); }
};

void TerminalBackend::write(std::string_view bytes, std::size_t dataLength, DataEncoding encoding) {
    noticeResume();
    if (viewing_) {
        applyBytes(screen, bytes, dataLength, encoding);
        return;
    }
    ensurePosition();
    Drawing drawing{*this};
    drawBytes(screen, bytes, dataLength, encoding, drawing);
}

void TerminalBackend::flush() {
    if (viewing_) drawView();
    out_.flush();
}

Key TerminalBackend::nextKey() {
    flush();
    std::vector<Key> found;
    while (keys_.empty()) {
        if (gone_) throw TerminalGone();
        const int timeout = decoder_.pending() ? KeyDecoder::kEscapeTimeoutMs : -1;
        switch (waitForInput(inputFd_, timeout)) {
        case WaitResult::Resumed:
            // Taken again after a stop: the window (or its view) and the cursor at once, the
            // current colours with the next character.
            noticeSize();
            if (!viewing_) ensurePosition();
            flush();
            continue;
        case WaitResult::TimedOut:
            found.clear();
            decoder_.elapsed(KeyDecoder::kEscapeTimeoutMs, found);
            keys_.insert(keys_.end(), found.begin(), found.end());
            continue;
        case WaitResult::Failed:
            gone_ = true;
            continue;
        case WaitResult::Input:
            break;
        }
        // The wait is the one above, with its time-out and its look at a stop: nothing yet on
        // a descriptor that does not block (another reader was first) goes back to it.
        char bytes[256];
        std::size_t got = 0;
        if (sysio::readFile(inputFd_, bytes, sizeof bytes, got, sysio::WhenEmpty::Return) ==
            sysio::ReadStatus::Data) {
            found.clear();
            decoder_.feed(std::string_view(bytes, got), found);
            keys_.insert(keys_.end(), found.begin(), found.end());
            continue;
        }
        gone_ = true; // the end (hung up, closed) or EIO: no key will come
    }
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

} // namespace console
