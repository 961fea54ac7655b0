// The name order of the list (unsigned bytes, a prefix before the longer name): inline
// for the merge's inner loop, and as sort keys that hold a whole record.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ListaUni/ListaUni.h"

namespace tally {

// The 8 bytes at p as one number, the first byte the most significant: compared as
// numbers, words compare as their bytes do.
inline std::uint64_t bigEndianWord(const void* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

// The name order as a three-way result: negative, zero or positive as a is before,
// the same as or after b. Whole words first, then the bytes left before the shorter
// name's end as one word (from the word that ends at byte 30 when no whole one is left;
// its bytes before them compared equal already).
inline int nameCompare(const TVaros& a, const TVaros& b) {
    const std::size_t n = a.Hossz < b.Hossz ? a.Hossz : b.Hossz;
    const auto bigEndianAt = [](const TVaros& v, std::size_t at) {
        return bigEndianWord(v.Betu + at);
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t x = bigEndianAt(a, i);
        const std::uint64_t y = bigEndianAt(b, i);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < n) {
        const std::size_t at = i < kVarosMax - 8 ? i : kVarosMax - 8;
        const auto past = static_cast<unsigned>(8 * (at + 8 - n)); // bytes after the end
        const std::uint64_t x = bigEndianAt(a, at) >> past;
        const std::uint64_t y = bigEndianAt(b, at) >> past;
        if (x != y) return x < y ? -1 : 1;
    }
    return static_cast<int>(a.Hossz) - static_cast<int>(b.Hossz);
}

// Same result as operator< of TVaros.
inline bool nameLess(const TVaros& a, const TVaros& b) {
    return nameCompare(a, b) < 0;
}

// A record as a sort key. The name's 30 bytes, padded with zeros to 31, and its length
// as the 32nd byte, read as four big-endian numbers: comparing them in turn is the name
// order (a name that is a prefix of another is either smaller in the padded bytes or
// equal there and shorter). `index` is the reading position, for a stable order.
struct NameKey {
    std::uint64_t word[4];
    std::int32_t loki;
    std::int32_t livi;
    std::uint64_t index;
};
static_assert(kVarosMax <= 31, "the length needs the key's last byte");

NameKey nameKeyOf(const TElem& e, std::uint64_t index);
TElem recordOf(const NameKey& k);

// Sorts by name; equal names keep their reading order. Linear when the keys are in
// order already, either way round.
void sortByName(std::vector<NameKey>& keys);

} // namespace tally
