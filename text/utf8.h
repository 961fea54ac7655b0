// UTF-8 as the whole program reads it, for the display rule, the key decoder, the check of
// a data file's encoding and the command line's messages alike: the shortest form only,
// no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace text {

// The range of the bytes after a lead byte; only the first of them may have to lie in a
// narrower one (Utf8Lead).
inline constexpr std::uint8_t kContinuationLow = 0x80;
inline constexpr std::uint8_t kContinuationHigh = 0xBF;

// The lead bytes of the sequences of two to four bytes (U+0080..U+10FFFF). C0 and C1
// would begin only overlong forms, F5..FF only code points past U+10FFFF.
constexpr bool isMultiByteLead(std::uint8_t byte) {
    return byte >= 0xC2 && byte <= 0xF4;
}

// What a lead byte asks of the bytes after it: how many, and the range of the first one,
// which keeps the form shortest, off the surrogates and within U+10FFFF.
struct Utf8Lead {
    std::uint8_t continuations; // 0: the byte begins no sequence of two bytes or more
    std::uint8_t low;
    std::uint8_t high;
};

constexpr Utf8Lead utf8Lead(std::uint8_t byte) {
    if (!isMultiByteLead(byte)) return {0, kContinuationLow, kContinuationHigh};
    const std::uint8_t continuations = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    const std::uint8_t low = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : kContinuationLow;
    const std::uint8_t high = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : kContinuationHigh;
    return {continuations, low, high};
}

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

// Decodes the sequence of two bytes or more at the front of the n (at least 1) bytes at
// p; an ASCII byte is Invalid here.
constexpr Utf8Sequence decodeUtf8(const std::uint8_t* p, std::size_t n) {
    using Status = Utf8Sequence::Status;
    const Utf8Lead lead = utf8Lead(p[0]);
    if (lead.continuations == 0) return {};
    const std::size_t length = std::size_t{1} + lead.continuations;
    char32_t cp = p[0] & (0x7Fu >> length);
    std::uint8_t low = lead.low, high = lead.high;
    for (std::size_t i = 1; i < length; ++i) {
        if (i == n) return {Status::Incomplete, 0, 0};
        if (p[i] < low || p[i] > high) return {};
        cp = (cp << 6) | (p[i] & 0x3F);
        low = kContinuationLow;
        high = kContinuationHigh;
    }
    return {Status::Complete, static_cast<std::uint8_t>(length), cp};
}

// Length of the character at bytes[pos] (pos < size): a valid sequence's bytes, or the
// one byte (ASCII, or a byte that begins no valid sequence with what follows it).
inline std::size_t characterLengthAt(std::string_view bytes, std::size_t pos) {
    const Utf8Sequence s =
        decodeUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data()) + pos, bytes.size() - pos);
    return s.status == Utf8Sequence::Status::Complete ? s.length : 1;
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

} // namespace text
