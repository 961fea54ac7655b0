#include "console/src/terminal_backend.h"

#include <charconv>
#include <cstring>

#include "console/file_io.h"
#include "console/src/terminal_mode.h"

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

void TerminalBackend::noticeResume() {
    if (takeResumed()) drawAgain();
}

void TerminalBackend::clearScreen() {
    if (takeResumed()) forgetTerminalState(); // the clear draws the window anew
    clearWindow(screen);
    ensureColors();
    out_.appendControl(kClearScreen);
    positionKnown_ = true;
    windowDrawn_ = true;
}

void TerminalBackend::moveCursor(int x, int y) {
    noticeResume();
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
    ensurePosition();
    Drawing drawing{*this};
    drawBytes(screen, bytes, dataLength, encoding, drawing);
}

void TerminalBackend::flush() {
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
            // Taken again after a stop: the window and the cursor at once, the current
            // colours with the next character.
            drawAgain();
            ensurePosition();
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
        if (readFile(inputFd_, bytes, sizeof bytes, got, WhenEmpty::Return) == ReadStatus::Data) {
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
