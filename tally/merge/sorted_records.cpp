#include "tally/merge/sorted_records.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace tally {

// A record as a sort key: the name's 30 bytes, padded with zeros to 31, and its length
// as the 32nd byte, read as four big-endian numbers. Comparing them in turn is the
// name order (a name that is a prefix of another is either smaller in the padded bytes
// or equal there and shorter), and numbers compare faster than bytes. `order` is the
// reading position, for a stable order, times two, plus 1 for a name shown as code page
// 852 (its encoding, NameEncoding): the positions order it alike, and the key stays 48 bytes.
struct NameSortedRecords::Key {
    std::uint64_t word[4];
    std::int32_t loki;
    std::int32_t livi;
    std::uint64_t order;
};
static_assert(kCityNameMax <= 31, "the length needs the key's last byte");

namespace {

using Key = NameSortedRecords::Key;

// The 8 bytes at p as one number, the first byte the most significant.
std::uint64_t bigEndianWord(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w;
}

void putBigEndianWord(unsigned char* p, std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    std::memcpy(p, &w, 8);
}

Key keyOf(const TElem& e, std::uint64_t index) {
    // A fixed-size copy, then the bytes past the name cleared word by word.
    unsigned char bytes[32] = {};
    std::memcpy(bytes, e.Varos.bytes, kCityNameMax);
    const std::size_t length = e.Varos.length;
    Key k;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t used = length > 8 * i ? std::min<std::size_t>(length - 8 * i, 8) : 0;
        const std::uint64_t mask =
            used == 8 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> (8 * used));
        k.word[i] = bigEndianWord(bytes + 8 * i) & mask;
    }
    k.word[3] |= length;
    k.loki = e.Loki;
    k.livi = e.Livi;
    k.order = (index << 1) | (e.Varos.encoding == NameEncoding::CodePage852 ? 1 : 0);
    return k;
}

TElem recordOf(const Key& k) {
    unsigned char bytes[32];
    for (int i = 0; i < 4; ++i) putBigEndianWord(bytes + 8 * i, k.word[i]);
    TElem e;
    e.Varos.length = bytes[31];
    std::memcpy(e.Varos.bytes, bytes, kCityNameMax);
    e.Varos.encoding = (k.order & 1) != 0 ? NameEncoding::CodePage852 : NameEncoding::Utf8;
    e.Loki = k.loki;
    e.Livi = k.livi;
    return e;
}

int compareNames(const Key& a, const Key& b) {
    for (int i = 0; i < 4; ++i) {
        if (a.word[i] != b.word[i]) return a.word[i] < b.word[i] ? -1 : 1;
    }
    return 0;
}

bool nameBefore(const Key& a, const Key& b) {
    return compareNames(a, b) < 0;
}

// Turns each group of equal names round, so that the later comes first.
void reverseEqualGroups(std::vector<Key>::iterator first, std::vector<Key>::iterator last) {
    for (auto group = first; group != last;) {
        auto next = group + 1;
        while (next != last && compareNames(*group, *next) == 0) ++next;
        std::reverse(group, next);
        group = next;
    }
}

} // namespace

NameSortedRecords::NameSortedRecords() = default;
NameSortedRecords::~NameSortedRecords() = default;

bool NameSortedRecords::reserve(std::size_t records) noexcept {
    try {
        keys_.reserve(std::min(records, kMostRecords));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void NameSortedRecords::add(const TElem& e) {
    keys_.push_back(keyOf(e, keys_.size()));
}

void NameSortedRecords::sort(std::size_t count) {
    const auto first = keys_.begin();
    const auto last = keys_.begin() + static_cast<std::ptrdiff_t>(count);
    // Names that never go up: turned round they are in order, equal ones later-first.
    const auto nameAfter = [](const Key& a, const Key& b) { return compareNames(a, b) > 0; };
    if (std::is_sorted(first, last, nameAfter)) {
        std::reverse(first, last);
        return;
    }
    if (std::is_sorted(first, last, nameBefore)) {
        reverseEqualGroups(first, last);
        return;
    }
    // The reading position settles equal names, so the faster unstable sort gives the
    // one order.
    std::sort(first, last, [](const Key& a, const Key& b) {
        const int c = compareNames(a, b);
        return c != 0 ? c < 0 : a.order > b.order;
    });
}

bool NameSortedRecords::full() const {
    return keys_.size() == keys_.capacity();
}

std::size_t NameSortedRecords::size() const {
    return keys_.size();
}

void NameSortedRecords::dropFirst(std::size_t count) {
    keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
    // Their reading positions as if they had come first, as those of records added later
    // will be.
    for (Key& k : keys_) k.order -= count << 1;
}

void NameSortedRecords::showAsCodePage852(std::size_t first) {
    for (std::size_t i = first; i < keys_.size(); ++i) keys_[i].order |= 1;
}

TElem NameSortedRecords::operator[](std::size_t i) const {
    return recordOf(keys_[i]);
}

} // namespace tally
