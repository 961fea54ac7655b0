// Numbers in decimal, in exactly as many characters as they need, for the output paths
// that build text in place: two digits at a time from a table, no allocation.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace console {

constexpr std::size_t kMaxDecimalBytes = 20; // "-9223372036854775808"

// The eight decimal digits of u < 100000000, most significant first, as the bytes of
// a little-endian word, each 0..9. The halves, quarters and eighths are split in all
// lanes at once; the multiply-shifts divide exactly for values this small.
inline std::uint64_t eightDigits(std::uint32_t u) {
    std::uint64_t v = (u / 10000) | (std::uint64_t{u % 10000} << 32); // 4 + 4 digits
    std::uint64_t q = ((v * 10486) >> 20) & 0x0000007F0000007F;       // / 100
    v = q | ((v - q * 100) << 16);                                    // 2 + 2 digits
    q = ((v * 103) >> 10) & 0x000F000F000F000F;                       // / 10
    return q | ((v - q * 10) << 8);
}

// Writes u < 100000000 at dst (8 bytes of room) without leading zeros; returns the end.
inline char* putSmallDecimal(char* dst, std::uint32_t u) {
    const std::uint64_t digits = eightDigits(u);
    // The leading zeros are the low zero bytes; a zero keeps its last digit.
    const int zeros = u == 0 ? 7 : std::countr_zero(digits) / 8;
    std::uint64_t text = (digits >> (8 * zeros)) + 0x3030303030303030;
    if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap64(text);
    std::memcpy(dst, &text, 8); // the bytes past the digits do not count
    return dst + (8 - zeros);
}

// Writes n at dst and returns the end. dst must have room for kMaxDecimalBytes: the
// digits are copied as one fixed-size piece, which needs no call.
inline char* putDecimal(char* dst, std::int64_t n) {
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                                     "25262728293031323334353637383940414243444546474849"
                                     "50515253545556575859606162636465666768697071727374"
                                     "75767778798081828384858687888990919293949596979899";
    if (n >= 0 && n < 100000000) return putSmallDecimal(dst, static_cast<std::uint32_t>(n));
    // The magnitude as unsigned, so the smallest value has one too.
    std::uint64_t u = static_cast<std::uint64_t>(n);
    if (n < 0) {
        *dst++ = '-';
        u = 0 - u;
    }
    // Digits are built backwards, ending in the middle, so the fixed-size copy below
    // never reads past the buffer.
    char digits[2 * kMaxDecimalBytes];
    char* const end = digits + kMaxDecimalBytes;
    char* p = end;
    while (u >= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (u % 100), 2);
        u /= 100;
    }
    if (u >= 10) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * u, 2);
    } else {
        *--p = static_cast<char>('0' + u);
    }
    std::memcpy(dst, p, kMaxDecimalBytes - 1); // 19: the most digits a 64-bit number has
    return dst + (end - p);
}

} // namespace console
