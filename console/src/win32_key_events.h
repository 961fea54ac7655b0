// Keys from the key events of the Windows console (the records ReadConsoleInputW reads).
// Pure and free of windows.h, so it is tested on any system: the Win32 backend copies the
// fields of each KEY_EVENT_RECORD into a ConsoleKeyEvent and hands it on.
//
// A key press gives the same Key as KeyDecoder (key_decoder.h) gives for the bytes a terminal sends
// for it: characters as their UTF-8 bytes, keys without one as their PC BIOS extended code.
#pragma once

#include <cstdint>
#include <vector>

#include "console/keys.h"

namespace console {

// The fields of a KEY_EVENT_RECORD, under the same meaning.
struct ConsoleKeyEvent {
    // Bits of controlKeyState, of the values Windows gives them. (Not the Windows names:
    // those are macros of windows.h.)
    static constexpr std::uint32_t kRightAltPressed = 0x0001;
    static constexpr std::uint32_t kLeftAltPressed = 0x0002;
    static constexpr std::uint32_t kRightCtrlPressed = 0x0004;
    static constexpr std::uint32_t kLeftCtrlPressed = 0x0008;
    static constexpr std::uint32_t kShiftPressed = 0x0010;
    static constexpr std::uint32_t kNumLockOn = 0x0020;
    static constexpr std::uint32_t kScrollLockOn = 0x0040;
    static constexpr std::uint32_t kCapsLockOn = 0x0080;
    static constexpr std::uint32_t kEnhancedKey = 0x0100; // a key of the enhanced keyboard

    bool keyDown = false;
    std::uint16_t repeatCount = 1;     // a held key: presses in this one event
    std::uint16_t virtualKeyCode = 0;  // VK_ code, layout-dependent
    std::uint16_t virtualScanCode = 0; // PC scan code (set 1) of the key's place
    char16_t unicodeChar = 0;          // UTF-16 unit; 0 for a key without a character
    std::uint32_t controlKeyState = 0;
};

class ConsoleKeyTranslator {
  public:
    // Appends the keys one event gives to out: none for a key release or a modifier key
    // alone, repeatCount keys for a held key.
    void translate(const ConsoleKeyEvent& event, std::vector<Key>& out);

  private:
    // A character outside the BMP comes as two events, one per UTF-16 surrogate.
    char16_t highSurrogate_ = 0;
};

} // namespace console
