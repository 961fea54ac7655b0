/*
 * Draws on a terminal through escape sequences and decodes its input into keys. Each write updates
 * the screen model and appends matching bytes to one output buffer, so model and terminal must
 * change in step. The buffer goes out when full, on a flush, before a key wait and at destruction.
 */
#include "console/src/terminal_backend.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "console/src/display.h"
#include "console/src/terminal_output.h"

namespace console {

TerminalBackend::TerminalBackend(int inputFd, int outputFd, int width, int height)
    : InteractiveBackend(makeScreen(width, height, false)), inputFd_(inputFd) {
    out_.fd = outputFd;
}

TerminalBackend::~TerminalBackend() {
    flush();
}

// Where the terminal's cursor stood at the start is not known: the first output
// places it where the model says.
void TerminalBackend::ensurePosition() {
    if (positionKnown_) return;
    appendCursorPosition(out_.data, screen.x, screen.y);
    positionKnown_ = true;
}

void TerminalBackend::ensureColors() {
    // A run of cells in one attribute sends its colour sequence once, before the first cell.
    if (colorsSent_ == screen.attribute) return;
    appendSgrForAttribute(out_.data, screen.attribute);
    colorsSent_ = screen.attribute;
}

void TerminalBackend::clearScreen() {
    clearWindow(screen);
    // Colours go first because many terminals erase with the current background.
    ensureColors();
    appendClearScreen(out_.data);
    positionKnown_ = true;
}

void TerminalBackend::moveCursor(int x, int y) {
    if (!placeCursor(screen, x, y)) return;
    appendCursorPosition(out_.data, x, y);
    positionKnown_ = true;
}

void TerminalBackend::write(std::string_view bytes) {
    std::string& out = out_.data;
    ensurePosition();
    for (std::size_t pos = 0; pos < bytes.size();) {
        const DisplayUnit unit = nextDisplayUnit(bytes, pos);
        pos += unit.length;
        switch (unit.kind) {
        case UnitKind::Cell: {
            ensureColors();
            appendCharacter(out, unit.codePoint);
            const Advance advance = drawCell(screen, unit.codePoint);
            // The model wraps at once, while terminals commonly hold the cursor at the right edge
            // until the next character. At width 80, the 80th cell therefore sends a line end to
            // bring both to column 1.
            if (advance != Advance::SameRow) out += "\r\n";
            if (advance == Advance::Scrolled) appendEraseRow(out);
            break;
        }
        case UnitKind::LineFeed:
            out.push_back('\n');
            // A scroll brings in a new bottom row, which is erased in the current colours.
            if (lineFeed(screen)) {
                ensureColors();
                appendEraseRow(out);
            }
            break;
        case UnitKind::CarriageReturn:
            out.push_back('\r');
            carriageReturn(screen);
            break;
        case UnitKind::Backspace:
            out.push_back('\b');
            backspace(screen);
            break;
        case UnitKind::Bell:
            break;
        }
    }
    flushIfFull(out_);
}

void TerminalBackend::flush() {
    flushOutput(out_);
}

Key TerminalBackend::nextKey() {
    flush();
    std::vector<Key> found;
    while (keys_.empty()) {
        if (inputClosed_) return characterKey("\r");
        // A lone Escape looks like the start of a longer sequence, so the wait for more bytes is
        // limited; on timeout the decoder settles what it holds.
        if (decoder_.pending()) {
            pollfd p{inputFd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, KeyDecoder::kEscapeTimeoutMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                found.clear();
                decoder_.elapsed(KeyDecoder::kEscapeTimeoutMs, found);
                keys_.insert(keys_.end(), found.begin(), found.end());
                continue;
            }
        }
        char bytes[256];
        const ssize_t n = ::read(inputFd_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            inputClosed_ = true;
            continue;
        }
        found.clear();
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), found);
        keys_.insert(keys_.end(), found.begin(), found.end());
    }
    // One read can yield several keys; the others stay queued for later calls.
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

} // namespace console
