// Decoder of the bytes a terminal sends for key presses.
//
// Grammar of the input (ESC is 27; "final" is a byte 0x40..0x7E; "body" bytes are 0x20..0x3F):
//
// clang-format off
//   input      := { key }
//   key        := ESC                       a lone Escape, once the time-out passes -> char 27
//               | ESC ESC ...               the first ESC is a lone Escape; the second starts anew
//               | ESC "[" { body } final    CSI sequence, looked up in the table below
//               | ESC "[" "M" byte byte byte   X10 mouse report -> nothing
//               | ESC "[" "[" final         console F1..F5 (ESC [ [ A .. E)
//               | ESC "O" { body } final    SS3 sequence, looked up in the table below
//               | ESC "[" | ESC "O"         Alt+[ or Alt+O when the time-out passes (both also
//                                           start a sequence)
//               | ESC character             Alt with a key: that key's PC code (kAltCodes),
//                                           Alt+Ctrl with a letter (a control byte 1..26
//                                           without a code of its own) that letter's; code 0
//                                           for any other character (an accented letter,
//                                           other control bytes): no key is ever dropped
//               | character
//   character  := one byte below 128          char of that byte, except DEL 127 -> char 8
//                                             (Backspace) and NUL 0 -> extended 3 (Ctrl+@)
//               | a valid UTF-8 sequence      one char holding all its bytes (shortest form,
//                                             no surrogates, at most U+10FFFF)
//               | any other byte              a char of that one byte: the first byte of a
//                                             broken UTF-8 sequence stands alone and decoding
//                                             goes on at the next byte, so no byte is lost
//
// CR 13 is Enter; LF 10 (Ctrl+J) stays char 10, since a terminal in raw mode sends CR for the
// Enter key. Tab 9 and the Ctrl+letters 1..26 are chars of their bytes. The keypad's Enter
// and slash give the main keys' chars: in its normal keypad mode a terminal sends the same
// bytes for both, so the application-mode forms (SS3 M, SS3 o) are made to agree.
//
// Sequences that give nothing: every CSI or SS3 sequence not in the table (focus reports
// CSI I and CSI O, bracketed paste markers CSI 200~ and CSI 201~, window reports CSI ... t,
// SGR mouse reports CSI < ... M/m, and any response), a sequence with a private marker
// (< = > ?) or an intermediate byte, sub-parameters (:), more than two parameters, a
// modifier outside 1..16, and a sequence broken by a byte that cannot continue it (a control
// byte, DEL or a byte of 128 and above): then the bytes read so far are dropped and the
// breaking byte is decoded anew, so never a stray "[" or letter comes out. A sequence still
// unfinished at the time-out is dropped whole. A sequence longer than kMaxSequence bytes is
// dropped and the rest of it is skipped up to its final byte, so memory never grows.
//
// Parameters: CSI forms take no parameter or "1;m"; "~" forms take "n" or "n;m"; SS3 forms
// take no parameter, "m" or "1;m". m is the xterm modifier: 1 + (1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta, added). One modifier is used, as the PC keyboard does: Alt (or Meta) over Ctrl
// over Shift.
// clang-format on

#include "console/src/key_decoder.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "text/utf8.h"

namespace console {

namespace {

using namespace pc; // the codes of the tables below

constexpr std::uint8_t kEsc = 27;

enum class Introducer : std::uint8_t { Csi, Ss3, ConsoleF };

struct SequenceEntry {
    Introducer introducer;
    char final;                           // the final byte
    std::uint8_t n;                       // "~" forms: the first parameter; 0 for the others
    char character;                       // non-zero: the key is this char, whatever the modifier
    std::uint8_t plain, shift, ctrl, alt; // BIOS extended codes by modifier
};

// The one table of key sequences. Where the PC keyboard has no own code for a combination
// (Shift with the cursor and editing keys) the plain key's code stands in its column, as the
// PC keyboard gives it. The Ctrl and Alt columns are the PC keyboard's own codes, also those
// of its enhanced keyboard (kCtrlUp, kAltLeft, kShiftF11, ...).
//
// Columns: introducer, final byte, "~" number, char, then the codes plain, shift, ctrl, alt.
// The comment gives the sequences; m stands for the modifier parameter.
constexpr SequenceEntry kSequenceTable[] = {
    // cursor keys, Home and End
    {Introducer::Csi, 'A', 0, 0, kUp, kUp, kCtrlUp, kAltUp},             // CSI A, CSI 1;m A
    {Introducer::Csi, 'B', 0, 0, kDown, kDown, kCtrlDown, kAltDown},     // CSI B
    {Introducer::Csi, 'C', 0, 0, kRight, kRight, kCtrlRight, kAltRight}, // CSI C
    {Introducer::Csi, 'D', 0, 0, kLeft, kLeft, kCtrlLeft, kAltLeft},     // CSI D
    {Introducer::Csi, 'H', 0, 0, kHome, kHome, kCtrlHome, kAltHome},     // CSI H
    {Introducer::Csi, 'F', 0, 0, kEnd, kEnd, kCtrlEnd, kAltEnd},         // CSI F
    // F1..F4
    {Introducer::Csi, 'P', 0, 0, kF1, kShiftF1, kCtrlF1, kAltF1}, // CSI 1;m P
    {Introducer::Csi, 'Q', 0, 0, kF2, kShiftF2, kCtrlF2, kAltF2}, // CSI 1;m Q
    {Introducer::Csi, 'R', 0, 0, kF3, kShiftF3, kCtrlF3, kAltF3}, // CSI 1;m R
    {Introducer::Csi, 'S', 0, 0, kF4, kShiftF4, kCtrlF4, kAltF4}, // CSI 1;m S
    // Shift+Tab
    {Introducer::Csi, 'Z', 0, 0, kShiftTab, kShiftTab, kShiftTab, kAltTab}, // CSI Z, CSI 1;m Z
    // editing keys, the "~" forms
    {Introducer::Csi, '~', 1, 0, kHome, kHome, kCtrlHome, kAltHome},                 // CSI 1~
    {Introducer::Csi, '~', 7, 0, kHome, kHome, kCtrlHome, kAltHome},                 // CSI 7~
    {Introducer::Csi, '~', 2, 0, kInsert, kInsert, kCtrlInsert, kAltInsert},         // CSI 2~
    {Introducer::Csi, '~', 3, 0, kDelete, kDelete, kCtrlDelete, kAltDelete},         // CSI 3~
    {Introducer::Csi, '~', 4, 0, kEnd, kEnd, kCtrlEnd, kAltEnd},                     // CSI 4~
    {Introducer::Csi, '~', 8, 0, kEnd, kEnd, kCtrlEnd, kAltEnd},                     // CSI 8~
    {Introducer::Csi, '~', 5, 0, kPageUp, kPageUp, kCtrlPageUp, kAltPageUp},         // CSI 5~
    {Introducer::Csi, '~', 6, 0, kPageDown, kPageDown, kCtrlPageDown, kAltPageDown}, // CSI 6~
    // function keys, the "~" forms
    {Introducer::Csi, '~', 11, 0, kF1, kShiftF1, kCtrlF1, kAltF1},     // CSI 11~, CSI 11;m~
    {Introducer::Csi, '~', 12, 0, kF2, kShiftF2, kCtrlF2, kAltF2},     // CSI 12~
    {Introducer::Csi, '~', 13, 0, kF3, kShiftF3, kCtrlF3, kAltF3},     // CSI 13~
    {Introducer::Csi, '~', 14, 0, kF4, kShiftF4, kCtrlF4, kAltF4},     // CSI 14~
    {Introducer::Csi, '~', 15, 0, kF5, kShiftF5, kCtrlF5, kAltF5},     // CSI 15~
    {Introducer::Csi, '~', 17, 0, kF6, kShiftF6, kCtrlF6, kAltF6},     // CSI 17~
    {Introducer::Csi, '~', 18, 0, kF7, kShiftF7, kCtrlF7, kAltF7},     // CSI 18~
    {Introducer::Csi, '~', 19, 0, kF8, kShiftF8, kCtrlF8, kAltF8},     // CSI 19~
    {Introducer::Csi, '~', 20, 0, kF9, kShiftF9, kCtrlF9, kAltF9},     // CSI 20~
    {Introducer::Csi, '~', 21, 0, kF10, kShiftF10, kCtrlF10, kAltF10}, // CSI 21~
    {Introducer::Csi, '~', 23, 0, kF11, kShiftF11, kCtrlF11, kAltF11}, // CSI 23~
    {Introducer::Csi, '~', 24, 0, kF12, kShiftF12, kCtrlF12, kAltF12}, // CSI 24~
    // the console's F1..F5, without modifiers
    {Introducer::ConsoleF, 'A', 0, 0, kF1, kF1, kF1, kF1}, // ESC [ [ A
    {Introducer::ConsoleF, 'B', 0, 0, kF2, kF2, kF2, kF2}, // ESC [ [ B
    {Introducer::ConsoleF, 'C', 0, 0, kF3, kF3, kF3, kF3}, // ESC [ [ C
    {Introducer::ConsoleF, 'D', 0, 0, kF4, kF4, kF4, kF4}, // ESC [ [ D
    {Introducer::ConsoleF, 'E', 0, 0, kF5, kF5, kF5, kF5}, // ESC [ [ E
    // cursor keys, Home, End and F1..F4 in SS3 form
    {Introducer::Ss3, 'A', 0, 0, kUp, kUp, kCtrlUp, kAltUp},             // SS3 A
    {Introducer::Ss3, 'B', 0, 0, kDown, kDown, kCtrlDown, kAltDown},     // SS3 B
    {Introducer::Ss3, 'C', 0, 0, kRight, kRight, kCtrlRight, kAltRight}, // SS3 C
    {Introducer::Ss3, 'D', 0, 0, kLeft, kLeft, kCtrlLeft, kAltLeft},     // SS3 D
    {Introducer::Ss3, 'H', 0, 0, kHome, kHome, kCtrlHome, kAltHome},     // SS3 H
    {Introducer::Ss3, 'F', 0, 0, kEnd, kEnd, kCtrlEnd, kAltEnd},         // SS3 F
    {Introducer::Ss3, 'P', 0, 0, kF1, kShiftF1, kCtrlF1, kAltF1},        // SS3 P, SS3 m P
    {Introducer::Ss3, 'Q', 0, 0, kF2, kShiftF2, kCtrlF2, kAltF2},        // SS3 Q
    {Introducer::Ss3, 'R', 0, 0, kF3, kShiftF3, kCtrlF3, kAltF3},        // SS3 R
    {Introducer::Ss3, 'S', 0, 0, kF4, kShiftF4, kCtrlF4, kAltF4},        // SS3 S
    // the keypad in application mode: the chars of its keys
    {Introducer::Ss3, 'M', 0, '\r', 0, 0, 0, 0}, // SS3 M          keypad Enter
    {Introducer::Ss3, 'X', 0, '=', 0, 0, 0, 0},  // SS3 X          keypad =
    {Introducer::Ss3, 'j', 0, '*', 0, 0, 0, 0},  // SS3 j          keypad *
    {Introducer::Ss3, 'k', 0, '+', 0, 0, 0, 0},  // SS3 k          keypad +
    {Introducer::Ss3, 'l', 0, ',', 0, 0, 0, 0},  // SS3 l          keypad ,
    {Introducer::Ss3, 'm', 0, '-', 0, 0, 0, 0},  // SS3 m          keypad -
    {Introducer::Ss3, 'n', 0, '.', 0, 0, 0, 0},  // SS3 n          keypad .
    {Introducer::Ss3, 'o', 0, '/', 0, 0, 0, 0},  // SS3 o          keypad /
    {Introducer::Ss3, 'p', 0, '0', 0, 0, 0, 0},  // SS3 p .. y     keypad 0 .. 9
    {Introducer::Ss3, 'q', 0, '1', 0, 0, 0, 0},
    {Introducer::Ss3, 'r', 0, '2', 0, 0, 0, 0},
    {Introducer::Ss3, 's', 0, '3', 0, 0, 0, 0},
    {Introducer::Ss3, 't', 0, '4', 0, 0, 0, 0},
    {Introducer::Ss3, 'u', 0, '5', 0, 0, 0, 0},
    {Introducer::Ss3, 'v', 0, '6', 0, 0, 0, 0},
    {Introducer::Ss3, 'w', 0, '7', 0, 0, 0, 0},
    {Introducer::Ss3, 'x', 0, '8', 0, 0, 0, 0},
    {Introducer::Ss3, 'y', 0, '9', 0, 0, 0, 0},
};

// Alt with a key of the main keyboard (ESC, then the byte the key sends): the PC
// keyboard's code of that key, the same with or without Shift or Ctrl (Alt+Ctrl+A sends
// ESC 1, the scan code of A is its code). 0: no code (NUL, the control bytes 28..31, and
// bytes of 128 and above; a terminal does not tell which key sent them).
struct AltCodes {
    std::uint8_t code[128] = {};
    constexpr void put(const char* keys, std::uint8_t c) {
        for (; *keys != 0; ++keys) code[static_cast<unsigned char>(*keys)] = c;
    }
    constexpr AltCodes() {
        struct Row {
            const char* keys; // unshifted, then shifted, key by key
            std::uint8_t first;
        };
        constexpr Row rows[] = {
            {"1!2@3#4$5%6^7&8*9(0)-_=+", kAlt1}, // .. kAlt0, kAltMinus, kAltEquals
            {"qQwWeErRtTyYuUiIoOpP[{]}", kAltQ}, // .. kAltP, kAltLeftBracket, kAltRightBracket
            {"aAsSdDfFgGhHjJkKlL;:'\"", kAltA},  // .. kAltL, kAltSemicolon, kAltQuote
            {"zZxXcCvVbBnNmM,<.>/?", kAltZ},     // .. kAltM, kAltComma, kAltPeriod, kAltSlash
        };
        for (const Row& r : rows)
            for (int i = 0; r.keys[i] != 0; ++i)
                code[static_cast<unsigned char>(r.keys[i])] =
                    static_cast<std::uint8_t>(r.first + i / 2);
        put("`~", kAltBackquote);
        put("\\|", kAltBackslash);
        put(" ", kAltSpace);
        put("\r", kAltEnter);
        put("\t", kAltTab);
        put("\x7f\b", kAltBackspace); // as DEL or as BS
        // Ctrl with a letter sends 1..26; Backspace, Tab and Enter keep their own codes.
        for (unsigned char c = 1; c <= 26; ++c)
            if (code[c] == 0) code[c] = code['a' + c - 1];
    }
};
constexpr AltCodes kAltCodes;

constexpr std::uint8_t altCode(std::uint8_t c) {
    return c < 128 ? kAltCodes.code[c] : 0;
}
// Each row runs on to the code of its last key.
static_assert(altCode('+') == kAltEquals && altCode('}') == kAltRightBracket &&
              altCode('"') == kAltQuote && altCode('?') == kAltSlash);
static_assert(altCode(1) == kAltA && altCode('\n') == kAltJ && altCode('\t') == kAltTab &&
              altCode(26) == kAltZ);

// What one decoding step found at the front of the pending bytes.
struct Step {
    bool needMore = false;    // the bytes so far are an unfinished key
    std::size_t consumed = 0; // otherwise: bytes taken
    std::optional<Key> key;   // and the key they give, if any
};

Step more() {
    return {true, 0, std::nullopt};
}
Step take(std::size_t n, std::optional<Key> key = std::nullopt) {
    return {false, n, key};
}

Key byteKey(std::uint8_t c) {
    if (c == 0) return extendedKey(kCtrlAt);
    if (c == 127) return characterKey("\b");
    const char b = static_cast<char>(c);
    return characterKey(std::string_view(&b, 1));
}

Step decodeCharacter(const std::uint8_t* b, std::size_t n, bool timedOut) {
    const std::uint8_t lead = b[0];
    if (lead < 0x80) return take(1, byteKey(lead));
    using text::Utf8Sequence;
    const Utf8Sequence s = text::decodeUtf8(b, n);
    switch (s.status) {
    case Utf8Sequence::Status::Complete:
        return take(s.length,
                    characterKey(std::string_view(reinterpret_cast<const char*>(b), s.length)));
    case Utf8Sequence::Status::Incomplete:
        if (!timedOut) return more();
        break;
    case Utf8Sequence::Status::Invalid:
        break;
    }
    return take(1, byteKey(lead));
}

struct Parameters {
    bool valid = true;
    int count = 0;
    int value[2] = {-1, -1}; // -1: left empty
};

// Reads the body bytes of a sequence as at most two numeric parameters.
Parameters readParameters(const std::uint8_t* body, std::size_t n) {
    Parameters p;
    if (n == 0) return p;
    p.count = 1;
    for (std::size_t i = 0; i < n && p.valid; ++i) {
        const std::uint8_t c = body[i];
        int& v = p.value[p.count - 1];
        if (c >= '0' && c <= '9') {
            v = (v < 0 ? 0 : v) * 10 + (c - '0');
            if (v > 9999) p.valid = false;
        } else if (c == ';' && p.count < 2) {
            ++p.count;
        } else {
            p.valid = false; // a marker, an intermediate, a sub-parameter or a third parameter
        }
    }
    return p;
}

std::optional<Key> lookUp(Introducer introducer, std::uint8_t final, const std::uint8_t* body,
                          std::size_t bodyLength) {
    const Parameters p = readParameters(body, bodyLength);
    if (!p.valid) return std::nullopt;
    int n = 0;
    int modifier = 1;
    if (introducer == Introducer::Csi && final == '~') {
        if (p.count == 0 || p.value[0] < 0) return std::nullopt;
        n = p.value[0];
        if (p.count == 2) modifier = p.value[1];
    } else if (introducer == Introducer::Ss3 && p.count == 1) {
        modifier = p.value[0];
    } else if (p.count >= 1) {
        if (p.value[0] > 1) return std::nullopt;
        if (p.count == 2) modifier = p.value[1];
    }
    if (modifier < 1 || modifier > 16) return std::nullopt;
    for (const SequenceEntry& e : kSequenceTable) {
        if (e.introducer != introducer || static_cast<std::uint8_t>(e.final) != final || e.n != n)
            continue;
        if (e.character != 0) return characterKey(std::string_view(&e.character, 1));
        const int bits = modifier - 1;
        if (bits & (2 | 8)) return extendedKey(e.alt);
        if (bits & 4) return extendedKey(e.ctrl);
        if (bits & 1) return extendedKey(e.shift);
        return extendedKey(e.plain);
    }
    return std::nullopt;
}

bool isFinal(std::uint8_t c) {
    return c >= 0x40 && c <= 0x7E;
}
bool isBody(std::uint8_t c) {
    return c >= 0x20 && c <= 0x3F;
}

// b[0] is ESC and b[1] the introducer ('[' or 'O').
Step decodeSequence(const std::uint8_t* b, std::size_t n, bool timedOut) {
    const bool csi = b[1] == '[';
    if (n == 2) {
        if (!timedOut) return more();
        return take(2, extendedKey(altCode(b[1]))); // Alt+[ or Alt+O
    }
    if (csi && b[2] == '[') { // ESC [ [ letter
        if (n == 3) return timedOut ? take(3) : more();
        if (!isFinal(b[3])) return take(3);
        return take(4, lookUp(Introducer::ConsoleF, b[3], nullptr, 0));
    }
    std::size_t i = 2;
    while (i < n && isBody(b[i])) ++i;
    if (i == n) return timedOut ? take(n) : more();
    if (!isFinal(b[i])) return take(i); // broken: the breaking byte is decoded anew
    if (csi && b[i] == 'M' && i == 2) { // X10 mouse report: three raw bytes follow
        if (n < 6) return timedOut ? take(n) : more();
        return take(6);
    }
    return take(i + 1, lookUp(csi ? Introducer::Csi : Introducer::Ss3, b[i], b + 2, i - 2));
}

Step decodeFront(const std::uint8_t* b, std::size_t n, bool timedOut) {
    if (b[0] != kEsc) return decodeCharacter(b, n, timedOut);
    if (n == 1) return timedOut ? take(1, characterKey("\x1b")) : more();
    if (b[1] == kEsc) return take(1, characterKey("\x1b"));
    if (b[1] == '[' || b[1] == 'O') return decodeSequence(b, n, timedOut);
    // Alt with a character: its key's code, 0 for a character without one.
    const Step sub = decodeCharacter(b + 1, n - 1, false);
    if (sub.needMore) return timedOut ? take(n) : more();
    return take(1 + sub.consumed, extendedKey(sub.consumed == 1 ? altCode(b[1]) : 0));
}

} // namespace

void KeyDecoder::resolve(bool timedOut, std::vector<Key>& out) {
    while (len_ > 0) {
        const Step s = decodeFront(buf_, len_, timedOut);
        if (s.needMore) return;
        if (s.key) out.push_back(*s.key);
        len_ = static_cast<std::uint8_t>(len_ - s.consumed);
        std::memmove(buf_, buf_ + s.consumed, len_);
    }
}

void KeyDecoder::feed(std::string_view bytes, std::vector<Key>& out) {
    for (const char ch : bytes) {
        const auto c = static_cast<std::uint8_t>(ch);
        waitedMs_ = 0;
        if (skipping_) {
            if (isBody(c)) continue;
            skipping_ = false;
            if (isFinal(c)) continue; // the end of the runaway sequence
        }
        buf_[len_++] = c;
        resolve(false, out);
        if (len_ == kMaxSequence) { // only a sequence's body grows this long
            len_ = 0;
            skipping_ = true;
        }
    }
}

void KeyDecoder::elapsed(int ms, std::vector<Key>& out) {
    if (!pending()) return;
    waitedMs_ = std::min(waitedMs_ + std::max(ms, 0), kEscapeTimeoutMs);
    if (waitedMs_ < kEscapeTimeoutMs) return;
    waitedMs_ = 0;
    skipping_ = false;
    resolve(true, out);
}

bool KeyDecoder::pending() const {
    return len_ > 0 || skipping_;
}

} // namespace console
