// Bytes looked at eight at a time, as one 64-bit word: a test of all eight at once sets
// bit 7 of each byte it flags, and the first flagged byte is found by counting zeros.
// Words are taken in little-endian order on every machine, so that the first byte in
// memory is the lowest. Tests built of subtractions and additions can flag wrong bytes
// only above a rightly flagged one (a borrow or carry runs upwards), so the lowest flag is
// always right.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace text {

inline constexpr std::size_t kWordBytes = 8;
inline constexpr std::uint64_t kEveryByteOne = 0x0101010101010101;  // 1 in each byte
inline constexpr std::uint64_t kEveryByteHigh = 0x8080808080808080; // bit 7 of each byte

// The eight bytes at p.
inline std::uint64_t loadWord(const void* p) {
    std::uint64_t word;
    std::memcpy(&word, p, kWordBytes);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The word's bytes at p, the lowest first.
inline void storeWord(void* p, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(p, &word, kWordBytes);
}

// Where the first byte flagged in `flags` (bit 7 of each byte) lies: 0..7, 8 when none is.
inline std::size_t firstFlaggedByte(std::uint64_t flags) {
    return static_cast<unsigned>(std::countr_zero(flags)) / 8;
}

// Flags the bytes of 128 and above.
inline std::uint64_t highBytes(std::uint64_t word) {
    return word & kEveryByteHigh;
}

} // namespace text
