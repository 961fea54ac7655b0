// UTF-8 as the console reads it, for the display rule and the key decoder alike: the
// shortest form only, no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

struct Utf8Sequence {
    enum class Status : std::uint8_t {
        Complete,   // a valid sequence of `length` bytes
        Incomplete, // all the bytes there are begin a valid sequence, which needs more
        Invalid,    // the first byte starts no valid sequence with what follows it
    };
    Status status = Status::Invalid;
    std::uint8_t length = 0;
    char32_t codePoint = 0;
};

// Decodes the sequence at the front of the n (at least 1) bytes at p.
constexpr Utf8Sequence decodeUtf8(const std::uint8_t* p, std::size_t n) {
    using Status = Utf8Sequence::Status;
    const std::uint8_t lead = p[0];
    std::size_t need = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        cp = lead & 0x07;
    } else {
        return {};
    }
    for (std::size_t i = 1; i < need; ++i) {
        if (i == n) return {Status::Incomplete, 0, 0};
        // The second byte's range keeps the form shortest, off the surrogates and within
        // U+10FFFF.
        std::uint8_t low = 0x80, high = 0xBF;
        if (i == 1) {
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        if (p[i] < low || p[i] > high) return {};
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return {Status::Complete, static_cast<std::uint8_t>(need), cp};
}

// The UTF-8 of a code point (at most U+10FFFF) at dst, which has room for 4 bytes;
// returns the number of bytes.
constexpr std::size_t encodeUtf8(char* dst, char32_t cp) {
    if (cp < 0x80) {
        dst[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        dst[0] = static_cast<char>(0xC0 | (cp >> 6));
        dst[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        dst[0] = static_cast<char>(0xE0 | (cp >> 12));
        dst[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        dst[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    dst[0] = static_cast<char>(0xF0 | (cp >> 18));
    dst[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    dst[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    dst[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace console
