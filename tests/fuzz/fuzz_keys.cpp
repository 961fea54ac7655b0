// The key decoder over arbitrary terminal input with pauses between the reads.
//
// Input: bytes as the terminal sends them; 0xFF followed by n is a pause of n
// milliseconds instead (0xFF 0xFF is the byte 0xFF itself). The same script is fed
// once in the pieces between the pauses and once byte by byte: the keys must not depend
// on how the reads were split, and they must be the keys of the reference decoder
// (support/oracle_keys.h), written from the grammar apart from the decoder. Each key must
// be well formed, a pause of the time-out must leave nothing pending, and input without
// Escape must come out byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/src/key_decoder.h"
#include "fuzz_check.h"
#include "support/oracle_keys.h"

using console::Key;
using console::KeyDecoder;
namespace pc = console::pc;

namespace {

struct Step {
    bool pause = false;
    int ms = 0;
    std::string bytes;
};

std::vector<Step> parse(const std::uint8_t* data, std::size_t size) {
    std::vector<Step> steps;
    std::string piece;
    auto endPiece = [&] {
        if (!piece.empty()) steps.push_back({false, 0, piece});
        piece.clear();
    };
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 1 < size && data[i + 1] != 0xFF) {
            endPiece();
            steps.push_back({true, data[++i], {}});
        } else {
            if (data[i] == 0xFF) ++i; // the escaped byte itself
            if (i < size) piece.push_back(static_cast<char>(data[i]));
        }
    }
    endPiece();
    return steps;
}

bool validUtf8(const Key& k) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(k.text);
    const std::size_t n = k.length;
    if (n == 1) return true;
    for (std::size_t i = 1; i < n; ++i)
        if ((b[i] & 0xC0) != 0x80) return false;
    std::uint32_t cp;
    if (n == 2) {
        cp = ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
        return b[0] >= 0xC2 && b[0] <= 0xDF && cp >= 0x80;
    }
    if (n == 3) {
        cp = ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
        return (b[0] & 0xF0) == 0xE0 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
    }
    cp = ((b[0] & 0x07u) << 18) | ((b[1] & 0x3Fu) << 12) | ((b[2] & 0x3Fu) << 6) | (b[3] & 0x3Fu);
    return (b[0] & 0xF8) == 0xF0 && cp >= 0x10000 && cp <= 0x10FFFF;
}

void checkKey(const Key& k) {
    if (k.type == Key::Type::Character) {
        FUZZ_REQUIRE(k.length >= 1 && k.length <= 4);
        FUZZ_REQUIRE(validUtf8(k));
        FUZZ_REQUIRE(k.code == 0);
    } else {
        FUZZ_REQUIRE(k.length == 0); // code 0: Alt with a character that has no code
    }
}

// Runs the script; byByte feeds every piece one byte at a time.
std::vector<Key> decode(const std::vector<Step>& steps, bool byByte) {
    KeyDecoder d;
    std::vector<Key> keys;
    for (const Step& s : steps) {
        if (s.pause) {
            d.elapsed(s.ms, keys);
            if (s.ms >= KeyDecoder::kEscapeTimeoutMs) FUZZ_REQUIRE(!d.pending());
        } else if (byByte) {
            for (char c : s.bytes) d.feed(std::string_view(&c, 1), keys);
        } else {
            d.feed(s.bytes, keys);
        }
    }
    d.elapsed(KeyDecoder::kEscapeTimeoutMs, keys);
    FUZZ_REQUIRE(!d.pending());
    return keys;
}

// The script as the reference reads it: each byte with the time that passes after it.
std::vector<oracle::TimedByte> timed(const std::vector<Step>& steps) {
    std::vector<oracle::TimedByte> input;
    for (const Step& s : steps) {
        if (s.pause) {
            if (!input.empty()) input.back().pauseAfterMs += s.ms;
            continue;
        }
        for (char c : s.bytes) input.push_back({static_cast<std::uint8_t>(c), 0});
    }
    if (!input.empty()) input.back().pauseAfterMs = KeyDecoder::kEscapeTimeoutMs; // the last look
    return input;
}

oracle::ExpectedKey asExpected(const Key& k) {
    if (k.type == Key::Type::Extended) return {true, k.code, {}};
    return {false, 0, std::string(k.bytes())};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Step> steps = parse(data, size);
    const std::vector<Key> whole = decode(steps, false);
    const std::vector<Key> single = decode(steps, true);
    FUZZ_REQUIRE(whole == single);
    const std::vector<oracle::ExpectedKey> reference = oracle::expectedKeys(timed(steps));
    FUZZ_REQUIRE(whole.size() == reference.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        FUZZ_REQUIRE(asExpected(whole[i]) == reference[i]);

    std::string typed;
    for (const Step& s : steps) typed += s.bytes;
    std::size_t fed = typed.size();
    FUZZ_REQUIRE(whole.size() <= fed);
    for (const Key& k : whole) checkKey(k);
    // Code 0 comes only from Alt, ESC and a character: one at most for each Escape.
    const auto escapes = static_cast<std::size_t>(std::count(typed.begin(), typed.end(), '\x1b'));
    FUZZ_REQUIRE(
        static_cast<std::size_t>(std::count_if(whole.begin(), whole.end(), [](const Key& k) {
            return k.type == Key::Type::Extended && k.code == 0;
        })) <= escapes);

    // Without Escape nothing is a sequence: every byte is a key of its own bytes, except
    // DEL (Backspace) and NUL (Ctrl+@).
    if (typed.find('\x1b') == std::string::npos) {
        std::string expected, got;
        for (char c : typed) {
            if (c == '\0')
                expected += "<" + std::to_string(pc::kCtrlAt) + ">";
            else if (c == '\x7f')
                expected += '\b';
            else
                expected += c;
        }
        for (const Key& k : whole) {
            if (k.type == Key::Type::Extended)
                got.append("<").append(std::to_string(k.code)).append(">");
            else
                got += k.bytes();
        }
        FUZZ_REQUIRE(got == expected);
    }
    return 0;
}
