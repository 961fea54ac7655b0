// The number tokens of a data file: optional sign, optional base prefix, digits.
#include <cstdint>
#include <string_view>

#include "tally/reader/format.h"

namespace tally {

namespace {

// Digit value in base 16 and below, or 255 for a byte that is no digit at all.
constexpr int digitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 255;
}

} // namespace

bool parseNumberToken(std::string_view token, std::int32_t& value) {
    const auto* p = reinterpret_cast<const unsigned char*>(token.data());
    const auto* const end = p + token.size();

    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    int base = 10;
    if (p != end) {
        if (*p == '$' || *p == 'x' || *p == 'X') {
            base = 16;
            ++p;
        } else if (*p == '0' && end - p >= 2 && (p[1] == 'x' || p[1] == 'X')) {
            base = 16;
            p += 2;
        } else if (*p == '%') {
            base = 2;
            ++p;
        } else if (*p == '&') {
            base = 8;
            ++p;
        }
    }
    if (p == end) return false; // a sign or a prefix alone

    // 64 bits hold every valid value with room to spare; once past 2^32 the token is
    // out of range in any base, so the value is clamped there and only the digits are
    // still checked.
    constexpr std::uint64_t kPast32Bits = std::uint64_t{1} << 32;
    std::uint64_t magnitude = 0;
    for (; p != end; ++p) {
        const int d = digitValue(*p);
        if (d >= base) return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (magnitude >= kPast32Bits) magnitude = kPast32Bits;
    }

    if (base == 10) {
        const std::uint64_t limit = negative ? std::uint64_t{2147483648} : 2147483647;
        if (magnitude > limit) return false;
        value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                                   : static_cast<std::int64_t>(magnitude));
        return true;
    }
    if (magnitude >= kPast32Bits) return false;
    // A prefixed value is a 32-bit pattern; a minus negates it modulo 2^32.
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
}

} // namespace tally
