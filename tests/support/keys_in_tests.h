// What the key tests share: readable keys in failure messages, and console key events
// as ReadConsoleInputW fills them in.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "console/keys.h"
#include "console/src/win32_key_events.h"

namespace console {
inline void PrintTo(const Key& k, std::ostream* os) {
    if (k.type == Key::Type::Extended) {
        *os << "extended " << int(k.code);
        return;
    }
    *os << "char";
    for (char c : k.bytes()) *os << ' ' << int(static_cast<unsigned char>(c));
}
} // namespace console

namespace support {

// A character key of one byte, and an extended key.
inline console::Key ch(char c) {
    return console::characterKey(std::string(1, c));
}
inline console::Key ext(console::pc::Code code) {
    return console::extendedKey(code);
}

// A key-down event: virtual key, scan code, character, state, repeat count.
inline console::ConsoleKeyEvent down(std::uint16_t vk, std::uint16_t scan, char16_t c,
                                     std::uint32_t state = 0, std::uint16_t repeat = 1) {
    console::ConsoleKeyEvent e;
    e.keyDown = true;
    e.repeatCount = repeat;
    e.virtualKeyCode = vk;
    e.virtualScanCode = scan;
    e.unicodeChar = c;
    e.controlKeyState = state;
    return e;
}
// The release of the same key.
inline console::ConsoleKeyEvent up(console::ConsoleKeyEvent e) {
    e.keyDown = false;
    return e;
}

} // namespace support
