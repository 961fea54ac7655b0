// Numbers in decimal, in exactly as many characters as they need, for the output paths
// that build text in place: two digits at a time from a table, no allocation.
#pragma once

#include <cstdint>
#include <cstring>

namespace console {

constexpr std::size_t maxDecimalBytes = 20; // "-9223372036854775808"

// Writes n at dst and returns the end. dst must have room for maxDecimalBytes: the
// digits are copied as one fixed-size piece, which needs no call.
inline char* putDecimal(char* dst, std::int64_t n) {
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    // The magnitude as unsigned, so the smallest value has one too.
    std::uint64_t u = static_cast<std::uint64_t>(n);
    if (n < 0) {
        *dst++ = '-';
        u = 0 - u;
    }
    // Digits are built backwards, ending in the middle, so the fixed-size copy below
    // never reads past the buffer.
    char digits[2 * maxDecimalBytes];
    char* const end = digits + maxDecimalBytes;
    char* p = end;
    while (u >= 100) {
        p -= 2;
        std::memcpy(p, pairs + 2 * (u % 100), 2);
        u /= 100;
    }
    if (u >= 10) {
        p -= 2;
        std::memcpy(p, pairs + 2 * u, 2);
    } else {
        *--p = static_cast<char>('0' + u);
    }
    std::memcpy(dst, p, maxDecimalBytes - 1); // 19: the most digits a 64-bit number has
    return dst + (end - p);
}

} // namespace console
