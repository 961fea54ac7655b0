// The name order of the list (unsigned bytes, a prefix before the longer name): inline
// for the merge's inner loop, and as sort keys that hold a whole record.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ListaUni.h"

namespace tally {

// Same result as operator< of TVaros.
inline bool nameLess(const TVaros& a, const TVaros& b) {
    const std::size_t n = a.Hossz < b.Hossz ? a.Hossz : b.Hossz;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.Betu + i, 8);
        std::memcpy(&y, b.Betu + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x < y;
        }
    }
    for (; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a.Betu[i]);
        const auto y = static_cast<unsigned char>(b.Betu[i]);
        if (x != y) return x < y;
    }
    return a.Hossz < b.Hossz;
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
static_assert(VarosMax <= 31, "the length needs the key's last byte");

NameKey nameKeyOf(const TElem& e, std::uint64_t index);
TElem recordOf(const NameKey& k);

// Sorts by name; equal names keep their reading order. Linear when the keys are in
// order already, either way round.
void sortByName(std::vector<NameKey>& keys);

} // namespace tally
