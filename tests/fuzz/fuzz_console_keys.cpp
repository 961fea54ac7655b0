// The Windows console's key events turned into keys, for arbitrary events.
//
// Input: seven bytes per event: flags (bit 0 a key press, bits 1..3 the repeat count),
// the virtual key, the scan code, the character (two bytes, low first) and the state of
// the modifier keys (two bytes, low first).
//
// The reference translates the same events by the rules of the console's keys, with the
// PC BIOS's extended codes written down here: a key press with a character gives that
// character (DEL as Backspace; the two halves of a character past the BMP in two events),
// a key without one, a key of the enhanced keyboard, or any key with Alt its extended
// code (Alt over Ctrl over Shift), each as many times as the event repeats it; releases
// and modifier keys alone give nothing. Besides, a key of the function and cursor block
// must give what the terminal's decoder gives for the sequence a terminal sends for the
// same key with the same modifier.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "console/src/key_decoder.h"
#include "console/src/win32_key_events.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "support/oracle_display.h"

using console::ConsoleKeyEvent;
using console::Key;

namespace {

// A key of the function or cursor block: where it is, its virtual key, its codes, and
// what a terminal sends for it, plain and with a modifier ('%' stands for the modifier).
struct BlockKey {
    std::uint16_t scan, vk;
    bool onKeypad; // the keypad has it too, as a digit while Num Lock is on
    std::uint8_t plain, shift, ctrl, alt;
    std::string sequence, modified;
};

const std::vector<BlockKey>& blockKeys() {
    static const std::vector<BlockKey> keys = [] {
        std::vector<BlockKey> k;
        const auto code = [](int c) { return static_cast<std::uint8_t>(c); };
        const auto key = [](int c) { return static_cast<std::uint16_t>(c); };
        // F1..F10: codes 59.., with Shift 84.., Ctrl 94.., Alt 104..; F11 and F12: 133..140.
        static const char* const kF1to4 = "PQRS";
        static const char* const kNumbers[] = {"15", "17", "18", "19", "20", "21", "23", "24"};
        for (int i = 0; i < 12; ++i) {
            const bool f11 = i >= 10;
            const int j = i - 10;
            std::string plain, modified;
            if (i < 4) {
                plain = std::string("\x1bO") + kF1to4[i];
                modified = std::string("\x1b[1;%") + kF1to4[i];
            } else {
                plain = std::string("\x1b[") + kNumbers[i - 4] + "~";
                modified = std::string("\x1b[") + kNumbers[i - 4] + ";%~";
            }
            k.push_back({key(f11 ? 0x57 + j : 0x3B + i), key(0x70 + i), false,
                         code(f11 ? 133 + j : 59 + i), code(f11 ? 135 + j : 84 + i),
                         code(f11 ? 137 + j : 94 + i), code(f11 ? 139 + j : 104 + i), plain,
                         modified});
        }
        // The cursor block: with Shift the plain code.
        struct Cursor {
            int scan, vk, code, ctrl, alt;
            const char* plain;
            const char* modified;
        };
        static const Cursor kCursor[] = {
            {0x47, 0x24, 71, 119, 151, "\x1b[H", "\x1b[1;%H"},
            {0x48, 0x26, 72, 141, 152, "\x1b[A", "\x1b[1;%A"},
            {0x49, 0x21, 73, 132, 153, "\x1b[5~", "\x1b[5;%~"},
            {0x4B, 0x25, 75, 115, 155, "\x1b[D", "\x1b[1;%D"},
            {0x4D, 0x27, 77, 116, 157, "\x1b[C", "\x1b[1;%C"},
            {0x4F, 0x23, 79, 117, 159, "\x1b[F", "\x1b[1;%F"},
            {0x50, 0x28, 80, 145, 160, "\x1b[B", "\x1b[1;%B"},
            {0x51, 0x22, 81, 118, 161, "\x1b[6~", "\x1b[6;%~"},
            {0x52, 0x2D, 82, 146, 162, "\x1b[2~", "\x1b[2;%~"},
            {0x53, 0x2E, 83, 147, 163, "\x1b[3~", "\x1b[3;%~"},
        };
        for (const Cursor& c : kCursor)
            k.push_back({key(c.scan), key(c.vk), true, code(c.code), code(c.code), code(c.ctrl),
                         code(c.alt), c.plain, c.modified});
        return k;
    }();
    return keys;
}

const BlockKey* blockKey(std::uint16_t scan, std::uint16_t vk) {
    for (const BlockKey& b : blockKeys())
        if (scan != 0 ? b.scan == scan : b.vk == vk) return &b;
    return nullptr;
}

// Virtual keys of the modifier and lock keys, which give nothing alone.
bool isModifier(std::uint16_t vk) {
    return vk == 0x10 || vk == 0x11 || vk == 0x12 || vk == 0x14 || vk == 0x5B || vk == 0x5C ||
           vk == 0x90 || vk == 0x91 || (vk >= 0xA0 && vk <= 0xA5);
}

std::string utf8Of(char32_t c) {
    std::string s;
    oracle::appendUtf8(s, c);
    return s;
}

class Reference {
  public:
    std::vector<Key> translate(const ConsoleKeyEvent& e) {
        std::optional<Key> key;
        if (!e.keyDown) {
            // Alt held while a number is typed on the keypad: the character comes with
            // the release of Alt.
            if (e.virtualKeyCode == 0x12 && e.unicodeChar != 0)
                key = character(e.unicodeChar, std::exchange(high_, 0));
        } else {
            key = pressed(e, std::exchange(high_, 0));
        }
        if (!key) return {};
        return std::vector<Key>(e.repeatCount == 0 ? 1 : e.repeatCount, *key);
    }

  private:
    std::optional<Key> character(char16_t unit, char16_t high) {
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_ = unit; // waits for the other half in the next key press
            return std::nullopt;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (high == 0) return std::nullopt;
            return console::characterKey(
                utf8Of(0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00)));
        }
        if (unit == 0x7F) return console::characterKey("\b");
        return console::characterKey(utf8Of(unit));
    }

    std::optional<Key> pressed(const ConsoleKeyEvent& e, char16_t high) {
        using E = ConsoleKeyEvent;
        const std::uint16_t vk = e.virtualKeyCode, scan = e.virtualScanCode;
        const std::uint32_t s = e.controlKeyState;
        if (isModifier(vk)) return std::nullopt;
        const bool leftAlt = s & E::kLeftAltPressed, rightAlt = s & E::kRightAltPressed;
        const bool ctrl = s & (E::kLeftCtrlPressed | E::kRightCtrlPressed);
        const bool shift = s & E::kShiftPressed;
        const BlockKey* block = blockKey(scan, vk);
        // AltGr (Right Alt with Left Ctrl) types the layout's characters.
        if (rightAlt && (s & E::kLeftCtrlPressed) && !leftAlt && e.unicodeChar != 0)
            return character(e.unicodeChar, high);
        if (leftAlt || rightAlt) {
            if (vk >= 0x60 && vk <= 0x69) return std::nullopt; // a number typed on the keypad
            if (block) return console::extendedKey(block->alt);
            // Alt with the main keyboard: the key's scan code, but for the digit row and Tab.
            if (scan >= 0x02 && scan <= 0x0D)
                return console::extendedKey(static_cast<std::uint8_t>(120 + scan - 2));
            if (scan == 0x0F) return console::extendedKey(165);
            return console::extendedKey(scan <= 0xFF ? static_cast<std::uint8_t>(scan) : 0);
        }
        if (vk == 0x1B || scan == 0x01) return console::characterKey("\x1b");
        if (vk == 0x08 || scan == 0x0E) return console::characterKey("\b");
        // The keypad's Enter and slash are enhanced keys that give the main keys' characters.
        const bool enhanced = (s & E::kEnhancedKey) && scan != 0x1C && scan != 0x35;
        if (block && (!block->onKeypad || e.unicodeChar == 0 || enhanced))
            return console::extendedKey(ctrl ? block->ctrl : shift ? block->shift : block->plain);
        if (shift && (vk == 0x09 || scan == 0x0F)) return console::extendedKey(15);
        if (e.unicodeChar != 0) return character(e.unicodeChar, high);
        if (ctrl && (vk == 0x32 || vk == 0x20)) return console::extendedKey(3); // Ctrl+@
        return std::nullopt;
    }

    char16_t high_ = 0;
};

// What the terminal's decoder gives for the sequence of a block key with modifiers.
Key fromTerminal(const BlockKey& b, bool shift, bool alt, bool ctrl) {
    const int m = 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
    std::string sequence = m == 1 ? b.sequence : b.modified;
    if (const std::size_t at = sequence.find('%'); at != std::string::npos)
        sequence.replace(at, 1, std::to_string(m));
    console::KeyDecoder d;
    std::vector<Key> keys;
    d.feed(sequence, keys);
    d.elapsed(console::KeyDecoder::kEscapeTimeoutMs, keys);
    FUZZ_REQUIRE(keys.size() == 1);
    return keys[0];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    console::ConsoleKeyTranslator translator;
    Reference reference;
    while (in.left() >= 7) {
        ConsoleKeyEvent e;
        const std::uint8_t flags = in.byte();
        e.keyDown = (flags & 1) != 0;
        e.repeatCount = static_cast<std::uint16_t>((flags >> 1) & 7);
        e.virtualKeyCode = in.byte();
        e.virtualScanCode = in.byte();
        e.unicodeChar = static_cast<char16_t>(in.word());
        e.controlKeyState = in.word() & 0x1FFu;

        std::vector<Key> got;
        translator.translate(e, got);
        FUZZ_REQUIRE(got == reference.translate(e));

        // A block key without a character: the same key as from a terminal.
        using E = ConsoleKeyEvent;
        const BlockKey* b = e.virtualScanCode != 0 ? blockKey(e.virtualScanCode, 0) : nullptr;
        const std::uint32_t s = e.controlKeyState;
        if (e.keyDown && b && e.unicodeChar == 0 &&
            (e.virtualKeyCode == b->vk || e.virtualKeyCode == 0)) {
            const bool alt = s & (E::kLeftAltPressed | E::kRightAltPressed);
            const bool ctrl = s & (E::kLeftCtrlPressed | E::kRightCtrlPressed);
            FUZZ_REQUIRE(!got.empty() &&
                         got[0] == fromTerminal(*b, s & E::kShiftPressed, alt, ctrl));
        }
    }
    return 0;
}
