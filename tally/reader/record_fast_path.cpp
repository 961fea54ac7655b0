// The fast path of readRecord: one whole record in one pass over the block, for the
// common case of a line that lies inside the block and holds two plain decimal counts.
// Anything else (a sign, a prefix, a long number, byte 26 before a count, a line that
// runs past the block) is left to the field-by-field reading, from the same position,
// which has the same result.
//
// The bytes are looked at 8 at a time, without a branch per byte: a data file is mostly
// short lines of varying length, and a loop per byte pays a mispredicted exit for every
// field.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "tally/reader/format.h"
#include "text/words.h"

namespace tally {

namespace {

using text::kEveryByteHigh;
using text::kEveryByteOne;
using text::loadWord;

// Flags the bytes that are no decimal digit.
inline std::uint64_t nonDigits(std::uint64_t w) {
    const std::uint64_t t = w - kEveryByteOne * '0';
    return (t | (t + kEveryByteOne * (128 - 10))) & kEveryByteHigh;
}

// Flags the bytes below 27: the line ends 10 and 13, byte 26, and other control bytes.
inline std::uint64_t controlBytes(std::uint64_t w) {
    return (w - kEveryByteOne * (kEndOfDataMark + 1)) & ~w & kEveryByteHigh;
}

// Value of the first n (1..8) bytes of w, which are digits.
inline std::uint32_t digitsValue(std::uint64_t w, unsigned n) {
    // Moved to the top, the digits are the last ones of an 8-digit number with leading
    // zeros; then pairs, fours and eights of digits are combined.
    std::uint64_t v = (w - kEveryByteOne * '0') << (8 * (8 - n));
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
    v = (v * 10000 + (v >> 32)) & 0x00000000FFFFFFFF;
    return static_cast<std::uint32_t>(v);
}

// Bytes a record is looked at in: at most 16 for the counts and their blanks, then the
// 32 searched for the city's end, with some to spare. A record that starts nearer the
// end of the block takes the field-by-field reading.
constexpr std::ptrdiff_t kRecordRoom = 64;

// Skips white space and reads a count of at most 7 decimal digits ended by a byte of
// 32 or below. Such a count cannot leave the range. The caller makes sure of the room
// from the first count's start; white space skipped the long way checks it again.
inline bool plainCount(const unsigned char*& p, const unsigned char* stop, std::int32_t& out) {
    std::uint64_t w = loadWord(p);
    // Usually no white space or a single blank comes first; more goes the long way.
    if (static_cast<unsigned char>(w) == ' ') {
        ++p;
        w = loadWord(p);
    }
    if (static_cast<unsigned char>(w) <= 32) {
        while (p < stop && isWhiteSpace(*p)) ++p;
        if (stop - p < kRecordRoom) return false;
        w = loadWord(p);
    }
    const std::uint64_t flags = nonDigits(w);
    if (flags == 0) return false; // 8 digits or more
    const auto n = static_cast<unsigned>(text::firstFlaggedByte(flags));
    if (n == 0 || p[n] > 32) return false;
    out = static_cast<std::int32_t>(digitsValue(w, n));
    p += n;
    return true;
}

// Where the first byte below 27 lies among the 32 bytes at p (32 when there is none).
inline std::size_t firstControlByte(const unsigned char* p) {
    for (std::size_t k = 0; k < 32; k += 8) {
        const std::uint64_t flags = controlBytes(loadWord(p + k));
        if (flags != 0) return k + text::firstFlaggedByte(flags);
    }
    return 32;
}

// 32 bytes that keep, then 32 that clear: the 30 bytes from kKeep + 32 - n keep the
// first n bytes of a name and clear the rest.
constexpr std::array<unsigned char, 64> kKeep = [] {
    std::array<unsigned char, 64> keep{};
    for (std::size_t i = 0; i < 32; ++i) keep[i] = 0xFF;
    return keep;
}();

// The name's n bytes at `from`, and zeros behind them (30 bytes are readable there):
// whole words, masked, with no call and no branch on the length.
inline void copyName(CityName& to, const unsigned char* from, std::size_t n) {
    const unsigned char* const keep = kKeep.data() + 32 - n;
    constexpr std::size_t words[] = {0, 8, 16, 22}; // the last one overlaps: 30 bytes
    for (const std::size_t at : words) {
        std::uint64_t w, m;
        std::memcpy(&w, from + at, 8);
        std::memcpy(&m, keep + at, 8);
        w &= m;
        std::memcpy(to.bytes + at, &w, 8);
    }
    to.length = static_cast<std::uint8_t>(n);
}

} // namespace

bool readPlainRecord(DataFile& F, TElem& E) {
    const unsigned char* const block = F.block.get();
    const unsigned char* const stop = block + F.end;
    const unsigned char* p = block + F.pos;

    if (stop - p < kRecordRoom) return false;
    std::int32_t loki, livi;
    if (!plainCount(p, stop, loki) || !plainCount(p, stop, livi)) return false;

    // The city: up to 30 bytes before a line end or byte 26, found among 32 bytes. A
    // control byte inside the name (a tab, say) is left to the field-by-field reading.
    const unsigned char* const city = p;
    const std::size_t first = firstControlByte(city);
    if (first < kCityNameMax) {
        if (!endsCity(city[first])) return false;
        p += first;
    } else {
        // A longer name is cut; the rest of its line goes.
        p += kCityNameMax;
        while (p < stop && !endsCity(*p)) ++p;
        if (p == stop) return false;
    }
    const std::size_t length = std::min(first, kCityNameMax);

    // The line end: CR LF is one line end, byte 26 stays.
    if (*p == kLineFeed) {
        ++p;
    } else if (*p == kCarriageReturn) {
        ++p;
        if (p == stop) return false; // a line feed may follow in the next block
        if (*p == kLineFeed) ++p;
    }

    E.Loki = loki;
    E.Livi = livi;
    copyName(E.Varos, city, length);
    F.pos = static_cast<std::size_t>(p - block);
    return true;
}

} // namespace tally
