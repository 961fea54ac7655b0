#include "console/src/win32_system.h"

#include <algorithm>

#include <windows.h>

namespace console {

namespace {

class SystemConsole final : public Win32Console {
  public:
    SystemConsole(HANDLE input, HANDLE output) : input_(input), output_(output) {}

    bool writeText(std::u16string_view text) override {
        // Older consoles refuse very long writes: a few thousand characters a call, a
        // surrogate pair never cut.
        constexpr std::size_t kMaxUnits = 8192;
        while (!text.empty()) {
            std::size_t n = std::min(text.size(), kMaxUnits);
            if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
            DWORD written = 0;
            if (!::WriteConsoleW(output_, text.data(), static_cast<DWORD>(n), &written, nullptr) ||
                written == 0)
                return false;
            text.remove_prefix(std::min<std::size_t>(written, text.size()));
        }
        return true;
    }

    // The attribute byte is the console's own: foreground in bits 0-3, background in
    // bits 4-7, colours in the same order.
    bool setAttribute(std::uint8_t attribute) override {
        return ::SetConsoleTextAttribute(output_, attribute) != 0;
    }

    bool setCursor(int column, int row) override {
        return ::SetConsoleCursorPosition(output_, at(column, row)) != 0;
    }

    bool fillBlanks(int column, int row, int count, std::uint8_t attribute) override {
        DWORD done = 0;
        const auto n = static_cast<DWORD>(count);
        return ::FillConsoleOutputCharacterW(output_, L' ', n, at(column, row), &done) &&
               ::FillConsoleOutputAttribute(output_, attribute, n, at(column, row), &done);
    }

    // Rows 2 to the bottom move to rows 1 to the bottom but one; the source's part that
    // nothing covers, the bottom row, takes the fill. Clipped to the window, so the buffer
    // around it stays as it is.
    bool scrollUp(const ConsoleWindow& w, std::uint8_t attribute) override {
        if (w.height == 1) return fillBlanks(w.left, w.top, w.width, attribute);
        const auto right = static_cast<SHORT>(w.left + w.width - 1);
        const auto bottom = static_cast<SHORT>(w.top + w.height - 1);
        const SMALL_RECT source{static_cast<SHORT>(w.left), static_cast<SHORT>(w.top + 1), right,
                                bottom};
        const SMALL_RECT clip{static_cast<SHORT>(w.left), static_cast<SHORT>(w.top), right, bottom};
        CHAR_INFO fill{};
        fill.Char.UnicodeChar = L' ';
        fill.Attributes = attribute;
        return ::ScrollConsoleScreenBufferW(output_, &source, &clip, at(w.left, w.top), &fill) != 0;
    }

    bool readKeyEvents(std::vector<ConsoleKeyEvent>& events) override {
        INPUT_RECORD records[64];
        DWORD count = 0;
        if (!::ReadConsoleInputW(input_, records, 64, &count)) return false;
        for (DWORD i = 0; i < count; ++i) {
            if (records[i].EventType != KEY_EVENT) continue; // mouse, focus, menu, size
            const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
            ConsoleKeyEvent e;
            e.keyDown = k.bKeyDown != 0;
            e.repeatCount = k.wRepeatCount;
            e.virtualKeyCode = k.wVirtualKeyCode;
            e.virtualScanCode = k.wVirtualScanCode;
            e.unicodeChar = static_cast<char16_t>(k.uChar.UnicodeChar);
            e.controlKeyState = k.dwControlKeyState;
            events.push_back(e);
        }
        return true;
    }

  private:
    static COORD at(int column, int row) {
        return {static_cast<SHORT>(column), static_cast<SHORT>(row)};
    }

    HANDLE input_;
    HANDLE output_;
};

} // namespace

std::unique_ptr<Win32Console> openSystemConsole(ConsoleWindow& window) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(out, &info)) return nullptr;
    // The visible part only: a classic console's buffer holds the scrolled-off rows too.
    const SMALL_RECT& w = info.srWindow;
    window = {w.Left, w.Top, w.Right - w.Left + 1, w.Bottom - w.Top + 1};
    if (window.width < 1 || window.height < 1) return nullptr;
    return std::make_unique<SystemConsole>(::GetStdHandle(STD_INPUT_HANDLE), out);
}

} // namespace console
