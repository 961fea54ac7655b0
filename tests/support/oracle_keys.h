// The keys a terminal's bytes stand for, decoded apart from the console's own decoder, for
// the key decoder's fuzz target and tests. Written from the grammar the decoder documents:
//
// - a character: a byte below 128 is the key of that byte (DEL is Backspace, NUL Ctrl+@,
//   code 3); a valid shortest-form UTF-8 sequence is one key of its bytes; any other byte
//   is a key of its own, and decoding goes on at the next byte;
// - ESC alone at the time-out is the Escape key; ESC ESC is an Escape, the second ESC
//   starting anew;
// - ESC with a character is Alt with it: the PC code of the key that sends the byte (the
//   same shifted or not), Alt+Ctrl with a letter the letter's, and code 0 for every other
//   character, a UTF-8 one included; cut off by the time-out it gives nothing;
// - ESC [ and ESC O start a CSI and an SS3 sequence: parameter bytes 0x20..0x3F, then a final
//   byte 0x40..0x7E. Alone at the time-out they are Alt+[ and Alt+O. The known forms give
//   their key; every other sequence gives nothing, and so does one cut off by the time-out.
//   A byte that can continue neither the parameters nor end the sequence breaks it: the
//   bytes before it give nothing, and it is decoded anew. ESC [ [ and a final byte is the
//   console's F1..F5 (A..E); ESC [ M and three bytes of any value a mouse report (nothing);
// - a sequence of more than 32 bytes gives nothing, and the rest of it is passed over up
//   to its final byte, which ends it (a byte that cannot continue it ends it too and is
//   decoded anew; so does the time-out, and what follows it is decoded anew).
//
// Parameters: the CSI forms take none or "1;m" (the first empty, 0 or 1), the "~" forms "n"
// or "n;m", the SS3 forms none, "m" or "1;m". m is 1 + the modifier bits (1 Shift, 2 Alt,
// 4 Ctrl, 8 Meta), from 1 to 16; Alt or Meta wins over Ctrl, Ctrl over Shift. Markers
// (< = > ?), intermediates (0x20..0x2F), ':' and a third parameter make it no key.
//
// Key codes are the PC keyboard's BIOS codes, written here as numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace oracle {

struct ExpectedKey {
    bool extended = false;
    std::uint8_t code = 0; // extended keys
    std::string bytes;     // the others
    friend bool operator==(const ExpectedKey&, const ExpectedKey&) = default;
};

// Terminal input: bytes, each followed by the milliseconds that pass before the next one
// (or, for the last, before the input is looked at for the last time).
struct TimedByte {
    std::uint8_t byte;
    int pauseAfterMs;
};

namespace keys_detail {

inline constexpr int kTimeoutMs = 50;
inline constexpr std::size_t kLongestSequence = 32;

inline ExpectedKey character(std::string bytes) {
    return {false, 0, std::move(bytes)};
}
inline ExpectedKey code(int c) {
    return {true, static_cast<std::uint8_t>(c), {}};
}

// How many bytes of a valid UTF-8 sequence start at b[0..n): the length when it is whole,
// 0 when it can still become one but the bytes end first, -1 when it cannot.
inline int utf8Length(const std::uint8_t* b, std::size_t n) {
    const std::uint8_t lead = b[0];
    int length;
    std::uint8_t secondLow = 0x80, secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) secondLow = 0xA0;  // shortest form
        if (lead == 0xED) secondHigh = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) secondLow = 0x90;  // shortest form
        if (lead == 0xF4) secondHigh = 0x8F; // at most U+10FFFF
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) == n) return 0;
        const std::uint8_t low = i == 1 ? secondLow : 0x80;
        const std::uint8_t high = i == 1 ? secondHigh : 0xBF;
        if (b[i] < low || b[i] > high) return -1;
    }
    return length;
}

// Alt with the key that sends byte b (below 128): that key's scan code; 0 for none.
inline int altCode(std::uint8_t b) {
    struct Row {
        const char* keys; // each key's two characters, unshifted and shifted
        int firstCode;
    };
    static constexpr Row rows[] = {
        {"1!2@3#4$5%6^7&8*9(0)-_=+", 120},
        {"qQwWeErRtTyYuUiIoOpP[{]}", 16},
        {"aAsSdDfFgGhHjJkKlL;:'\"", 30},
        {"zZxXcCvVbBnNmM,<.>/?", 44},
    };
    for (const Row& r : rows)
        for (int i = 0; r.keys[i] != 0; ++i)
            if (static_cast<std::uint8_t>(r.keys[i]) == b) return r.firstCode + i / 2;
    switch (b) {
    case '`':
    case '~':
        return 41;
    case '\\':
    case '|':
        return 43;
    case ' ':
        return 57;
    case '\r':
        return 28; // Enter
    case '\t':
        return 165; // Tab
    case '\b':
    case 0x7F:
        return 14; // Backspace
    default:
        break;
    }
    if (b >= 1 && b <= 26) return altCode(static_cast<std::uint8_t>('a' + b - 1)); // Ctrl+letter
    return 0;
}

// The codes of one key without a character: plain, with Shift, with Ctrl, with Alt.
struct Codes {
    int plain, shift, ctrl, alt;
};

// The cursor and editing keys keep their plain code with Shift.
inline constexpr Codes kUpCodes{72, 72, 141, 152}, kDownCodes{80, 80, 145, 160},
    kRightCodes{77, 77, 116, 157}, kLeftCodes{75, 75, 115, 155}, kHomeCodes{71, 71, 119, 151},
    kEndCodes{79, 79, 117, 159}, kInsertCodes{82, 82, 146, 162}, kDeleteCodes{83, 83, 147, 163},
    kPageUpCodes{73, 73, 132, 153}, kPageDownCodes{81, 81, 118, 161};

// F1..F12.
inline Codes functionKey(int n) {
    if (n <= 10) return {58 + n, 83 + n, 93 + n, 103 + n};
    return {122 + n, 124 + n, 126 + n, 128 + n}; // F11 133 .. Alt+F12 140
}

// The parameters between the introducer and the final byte: at most two numbers, each
// maybe empty (-1); false for anything else.
inline bool parameters(const std::uint8_t* b, std::size_t n, std::vector<long>& values) {
    values.clear();
    if (n == 0) return true;
    values.push_back(-1);
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i] == ';') {
            values.push_back(-1);
            if (values.size() > 2) return false;
        } else if (b[i] >= '0' && b[i] <= '9') {
            long& v = values.back();
            v = v < 0 ? 0 : v;
            v = v > 100000 ? v : v * 10 + (b[i] - '0'); // large enough to match nothing
        } else {
            return false;
        }
    }
    return true;
}

inline int byModifier(const Codes& c, long m) {
    const long bits = m - 1;
    if (bits & (2 | 8)) return c.alt;
    if (bits & 4) return c.ctrl;
    if (bits & 1) return c.shift;
    return c.plain;
}

// The key of a whole CSI (csi) or SS3 sequence with its parameter bytes and final byte;
// false for none.
inline bool sequenceKey(bool csi, const std::uint8_t* params, std::size_t n, std::uint8_t final,
                        ExpectedKey& key) {
    std::vector<long> p;
    if (!parameters(params, n, p)) return false;
    long m = 1;
    long tildeNumber = -1;
    if (csi && final == '~') {
        if (p.empty() || p[0] < 0) return false;
        tildeNumber = p[0];
        if (p.size() == 2) m = p[1];
    } else if (!csi && p.size() == 1) {
        m = p[0];
    } else if (!p.empty()) {
        if (p[0] > 1) return false;
        if (p.size() == 2) m = p[1];
    }
    if (m < 1 || m > 16) return false;
    if (csi && final == '~') {
        Codes c;
        switch (tildeNumber) {
        case 1:
        case 7:
            c = kHomeCodes;
            break;
        case 2:
            c = kInsertCodes;
            break;
        case 3:
            c = kDeleteCodes;
            break;
        case 4:
        case 8:
            c = kEndCodes;
            break;
        case 5:
            c = kPageUpCodes;
            break;
        case 6:
            c = kPageDownCodes;
            break;
        default:
            if (tildeNumber >= 11 && tildeNumber <= 15) {
                c = functionKey(static_cast<int>(tildeNumber - 10)); // F1..F5
            } else if (tildeNumber >= 17 && tildeNumber <= 21) {
                c = functionKey(static_cast<int>(tildeNumber - 11)); // F6..F10
            } else if (tildeNumber == 23 || tildeNumber == 24) {
                c = functionKey(static_cast<int>(tildeNumber - 12)); // F11, F12
            } else {
                return false;
            }
        }
        key = code(byModifier(c, m));
        return true;
    }
    Codes c;
    switch (final) {
    case 'A':
        c = kUpCodes;
        break;
    case 'B':
        c = kDownCodes;
        break;
    case 'C':
        c = kRightCodes;
        break;
    case 'D':
        c = kLeftCodes;
        break;
    case 'H':
        c = kHomeCodes;
        break;
    case 'F':
        c = kEndCodes;
        break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        c = functionKey(final - 'P' + 1);
        break;
    case 'Z':
        if (!csi) return false;
        c = {15, 15, 15, 165}; // Shift+Tab; with Alt, Alt+Tab
        break;
    default: {
        if (csi) return false;
        // The keypad in application mode: its keys' characters, whatever the modifier.
        static constexpr char kKeypad[][2] = {{'M', '\r'}, {'X', '='}, {'j', '*'}, {'k', '+'},
                                              {'l', ','},  {'m', '-'}, {'n', '.'}, {'o', '/'}};
        for (const auto& k : kKeypad)
            if (final == static_cast<std::uint8_t>(k[0])) {
                key = character(std::string(1, k[1]));
                return true;
            }
        if (final >= 'p' && final <= 'y') {
            key = character(std::string(1, static_cast<char>('0' + (final - 'p'))));
            return true;
        }
        return false;
    }
    }
    key = code(byModifier(c, m));
    return true;
}

inline bool isParameterByte(std::uint8_t b) {
    return b >= 0x20 && b <= 0x3F;
}
inline bool isFinalByte(std::uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}

// One stretch of input with no time-out inside it, ended by one: each key it gives.
inline void decodeStretch(const std::uint8_t* b, std::size_t n, std::vector<ExpectedKey>& out) {
    constexpr std::uint8_t kEsc = 27;
    std::size_t p = 0;
    // A character at b[p] (not ESC); returns the bytes it took.
    auto plainCharacter = [&](std::size_t at) -> std::size_t {
        const std::uint8_t c = b[at];
        if (c == 0) {
            out.push_back(code(3));
        } else if (c == 0x7F) {
            out.push_back(character("\b"));
        } else if (c < 0x80) {
            out.push_back(character(std::string(1, static_cast<char>(c))));
        } else {
            const int length = utf8Length(b + at, n - at);
            const std::size_t taken = length > 0 ? static_cast<std::size_t>(length) : 1;
            out.push_back(character(std::string(reinterpret_cast<const char*>(b + at), taken)));
            return taken;
        }
        return 1;
    };
    while (p < n) {
        if (b[p] != kEsc) {
            p += plainCharacter(p);
            continue;
        }
        if (p + 1 == n || b[p + 1] == kEsc) { // Escape alone
            out.push_back(character("\x1b"));
            ++p;
            continue;
        }
        const std::uint8_t introducer = b[p + 1];
        if (introducer != '[' && introducer != 'O') { // Alt with a character
            const std::uint8_t c = b[p + 1];
            if (c < 0x80) {
                out.push_back(code(altCode(c)));
                p += 2;
                continue;
            }
            const int length = utf8Length(b + p + 1, n - p - 1);
            if (length == 0) return; // cut off by the time-out
            out.push_back(code(0));
            p += 1 + (length > 0 ? static_cast<std::size_t>(length) : 1);
            continue;
        }
        if (p + 2 == n) { // Alt+[ or Alt+O
            out.push_back(code(introducer == '[' ? 26 : 24));
            return;
        }
        if (introducer == '[' && b[p + 2] == '[') { // the console's F1..F5
            if (p + 3 == n) return;
            if (!isFinalByte(b[p + 3])) {
                p += 3;
                continue;
            }
            if (b[p + 3] >= 'A' && b[p + 3] <= 'E') out.push_back(code(59 + (b[p + 3] - 'A')));
            p += 4;
            continue;
        }
        if (introducer == '[' && b[p + 2] == 'M') { // a mouse report
            p = p + 6 <= n ? p + 6 : n;
            continue;
        }
        std::size_t end = p + 2;
        while (end < n && isParameterByte(b[end])) ++end;
        if (end - p >= kLongestSequence) { // passed over up to its final byte
            if (end == n) return;
            p = isFinalByte(b[end]) ? end + 1 : end;
            continue;
        }
        if (end == n) return;       // cut off by the time-out
        if (!isFinalByte(b[end])) { // broken: the breaking byte is decoded anew
            p = end;
            continue;
        }
        ExpectedKey key;
        if (sequenceKey(introducer == '[', b + p + 2, end - (p + 2), b[end], key))
            out.push_back(key);
        p = end + 1;
    }
}

} // namespace keys_detail

// The keys of the input, which is looked at a last time after the last byte's pause.
inline std::vector<ExpectedKey> expectedKeys(const std::vector<TimedByte>& input) {
    std::vector<ExpectedKey> out;
    std::vector<std::uint8_t> stretch;
    for (const TimedByte& t : input) {
        stretch.push_back(t.byte);
        if (t.pauseAfterMs >= keys_detail::kTimeoutMs) {
            keys_detail::decodeStretch(stretch.data(), stretch.size(), out);
            stretch.clear();
        }
    }
    if (!stretch.empty()) keys_detail::decodeStretch(stretch.data(), stretch.size(), out);
    return out;
}

} // namespace oracle
