// Stable sort of one file's records by name.
#include <algorithm>
#include <bit>
#include <cstring>

#include "tally/merge_sort.h"

namespace tally {

namespace {

void putBigEndianWord(unsigned char* bytes, std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    std::memcpy(bytes, &w, 8);
}

int compareNames(const NameKey& a, const NameKey& b) {
    for (int i = 0; i < 4; ++i) {
        if (a.word[i] != b.word[i]) return a.word[i] < b.word[i] ? -1 : 1;
    }
    return 0;
}

bool nameBefore(const NameKey& a, const NameKey& b) {
    return compareNames(a, b) < 0;
}
bool nameAfter(const NameKey& a, const NameKey& b) {
    return compareNames(a, b) > 0;
}

// Keys in descending order: turned round, with each group of equal names turned back
// so that it keeps its reading order.
void reverseDescending(std::vector<NameKey>& keys) {
    std::reverse(keys.begin(), keys.end());
    for (auto group = keys.begin(); group != keys.end();) {
        auto next = group + 1;
        while (next != keys.end() && compareNames(*group, *next) == 0) ++next;
        std::reverse(group, next);
        group = next;
    }
}

} // namespace

NameKey nameKeyOf(const TElem& e, std::uint64_t index) {
    // A fixed-size copy, then the bytes past the name cleared word by word.
    unsigned char bytes[32] = {};
    std::memcpy(bytes, e.Varos.Betu, kVarosMax);
    const std::size_t length = e.Varos.Hossz;
    NameKey k;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t used = length > 8 * i ? std::min<std::size_t>(length - 8 * i, 8) : 0;
        const std::uint64_t mask =
            used == 8 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> (8 * used));
        k.word[i] = bigEndianWord(bytes + 8 * i) & mask;
    }
    k.word[3] |= length;
    k.loki = e.Loki;
    k.livi = e.Livi;
    k.index = index;
    return k;
}

TElem recordOf(const NameKey& k) {
    unsigned char bytes[32];
    for (int i = 0; i < 4; ++i) putBigEndianWord(bytes + 8 * i, k.word[i]);
    TElem e;
    e.Varos.Hossz = bytes[31];
    std::memcpy(e.Varos.Betu, bytes, kVarosMax);
    e.Loki = k.loki;
    e.Livi = k.livi;
    return e;
}

void sortByName(std::vector<NameKey>& keys) {
    if (std::is_sorted(keys.begin(), keys.end(), nameBefore)) return;
    if (std::is_sorted(keys.begin(), keys.end(), nameAfter)) {
        reverseDescending(keys);
        return;
    }
    // The reading position settles equal names, so the faster unstable sort is stable
    // here.
    std::sort(keys.begin(), keys.end(), [](const NameKey& a, const NameKey& b) {
        const int c = compareNames(a, b);
        return c != 0 ? c < 0 : a.index < b.index;
    });
}

} // namespace tally
