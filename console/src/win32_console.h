// The Windows console as the Win32 backend (win32_backend.h) drives it: a screen buffer
// with a cursor, an attribute and a visible window, and an input queue of key events. In
// the backend's own terms and free of windows.h, so the backend is tested against a model
// console on any system; win32_system_console.cpp maps each call to one console
// function of the system.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/src/win32_key_events.h"

namespace console {

// The visible window (GetConsoleScreenBufferInfo's srWindow), in 0-based cells of the
// screen buffer. The screen model covers it; positions are relative to it.
struct ConsoleWindow {
    int left = 0;
    int top = 0;
    int width = 80;
    int height = 25;
};

// Every call returns false when the console refused it.
class Win32Console {
  public:
    virtual ~Win32Console() = default;

    // Characters at the cursor in the current attribute, the cursor moving along
    // (WriteConsoleW). The backend never writes past the end of a row in one call, nor
    // control characters.
    virtual bool writeText(std::u16string_view text) = 0;
    virtual bool setAttribute(std::uint8_t attribute) = 0;
    // Buffer coordinates, 0-based.
    virtual bool setCursor(int column, int row) = 0;
    // `count` blanks in `attribute` from the cell given, on one row.
    virtual bool fillBlanks(int column, int row, int count, std::uint8_t attribute) = 0;
    // The window's rows move up by one; the bottom row becomes blanks in `attribute`.
    // Nothing outside the window changes.
    virtual bool scrollUp(const ConsoleWindow& window, std::uint8_t attribute) = 0;
    // Waits for input and appends the key events of what came (other input is dropped);
    // false when the console's input is gone.
    virtual bool readKeyEvents(std::vector<ConsoleKeyEvent>& events) = 0;
};

} // namespace console
