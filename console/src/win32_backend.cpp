#include "console/src/win32_backend.h"

#include <cerrno>

#include "console/console.h"
#include "text/utf8.h"

namespace console {

void appendUtf16(std::string_view utf8, std::u16string& out) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        char32_t c = p[i];
        std::size_t length = 1;
        if (c >= 0x80) {
            const text::Utf8Sequence s = text::decodeUtf8(p + i, n - i);
            if (s.status == text::Utf8Sequence::Status::Complete) {
                c = s.codePoint;
                length = s.length;
            } else {
                c = 0xFFFD;
            }
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
}

Win32Backend::Win32Backend(std::unique_ptr<Win32Console> console, const ConsoleWindow& window)
    : InteractiveBackend(makeScreen(window.width, window.height, false)),
      console_(std::move(console)), window_(window) {}

Win32Backend::~Win32Backend() {
    out_.flushAtEnd();
}

// A refused write means the console is gone: the buffer reports it (OutputFailed).
int Win32Backend::Device::writeAll(const char* data, std::size_t size) {
    units_.clear();
    appendUtf16({data, size}, units_);
    return backend_.console_->writeText(units_) ? 0 : EIO;
}

// A refused move is tried again before the next glyph or control.
void Win32Backend::moveConsoleCursor(int x, int y) {
    out_.flush();
    positionKnown_ = true;
    call([&] { positionKnown_ = console_->setCursor(window_.left + x - 1, window_.top + y - 1); });
}

void Win32Backend::ensureAttribute() {
    if (attributeSet_ == screen.attribute) return;
    out_.flush();
    call([&] { console_->setAttribute(screen.attribute); });
    attributeSet_ = screen.attribute;
}

// The new bottom row is blank in the current attribute, as the model has it.
void Win32Backend::scrollWindow() {
    out_.flush();
    call([&] { console_->scrollUp(window_, screen.attribute); });
}

void Win32Backend::clearScreen() {
    clearWindow(screen);
    out_.flush();
    for (int row = 0; row < window_.height; ++row)
        call([&] {
            console_->fillBlanks(window_.left, window_.top + row, window_.width, screen.attribute);
        });
    positionKnown_ = false;
}

// The move itself waits for the next output or read: a line end, say, is one move.
void Win32Backend::moveCursor(int x, int y) {
    if (placeCursor(screen, x, y)) positionKnown_ = false;
}

// Each glyph or control after a change of place starts with a cursor move; a run of cells on one
// row goes out as one write. Past the last column and at the bottom the console neither wraps nor
// scrolls by itself: the next cell is placed, and the window scrolled, here.
struct Win32Backend::Drawing {
    static constexpr bool kTakesGlyphRuns = true;
    Win32Backend& b;
    const Screen& s;

    // Before the model moves: the run starts at its cursor.
    std::size_t glyphRun(std::string_view bytes) {
        if (!b.positionKnown_) b.moveConsoleCursor(s.x, s.y);
        b.ensureAttribute();
        return b.out_.appendGlyphRun(bytes);
    }
    // After the model moved: the cell went one column left of its cursor, or into the
    // last column of the row above it (of the bottom row, when the window scrolled).
    void cell(char32_t codePoint, Advance advance) {
        if (!b.positionKnown_) {
            if (advance == Advance::SameRow)
                b.moveConsoleCursor(s.x - 1, s.y);
            else
                b.moveConsoleCursor(s.width, advance == Advance::NextRow ? s.y - 1 : s.y);
        }
        b.ensureAttribute();
        b.out_.appendCell(codePoint);
        if (advance == Advance::SameRow) return;
        if (advance == Advance::Scrolled) b.scrollWindow();
        b.positionKnown_ = false;
    }
    void lineFeed(bool scrolled) {
        if (scrolled) b.scrollWindow();
        b.positionKnown_ = false;
    }
    void carriageReturn() { b.positionKnown_ = false; }
    void backspace() { b.positionKnown_ = false; }
};

void Win32Backend::write(std::string_view bytes, std::size_t dataLength, DataEncoding encoding) {
    Drawing drawing{*this, screen};
    drawBytes(screen, bytes, dataLength, encoding, drawing);
}

void Win32Backend::flush() {
    out_.flush();
    if (!positionKnown_) moveConsoleCursor(screen.x, screen.y);
}

Key Win32Backend::nextKey() {
    flush();
    while (keys_.empty()) {
        events_.clear();
        // The console's input gone: nothing typed so far is acted on.
        if (!console_->readKeyEvents(events_)) throw TerminalGone();
        translated_.clear();
        for (const ConsoleKeyEvent& e : events_) translator_.translate(e, translated_);
        keys_.insert(keys_.end(), translated_.begin(), translated_.end());
    }
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

} // namespace console
