// One whole record in one pass over the block: the common case of a line that lies
// inside the block and holds two plain decimal counts. Anything else (a sign, a prefix,
// a long number, byte 26 before a count, a line that runs past the block) goes to the
// field-by-field reading, from the same position, which has the same result.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "datafile.h"

namespace tally {

namespace {

constexpr unsigned char kEndOfDataMark = 26;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;

// Skips white space and reads a count of at most 9 decimal digits ended by a byte of
// 32 or below, all before `stop`. Nine digits cannot leave the range.
inline bool plainCount(const unsigned char*& p, const unsigned char* stop, std::int32_t& out) {
    while (p < stop && *p <= 32 && *p != kEndOfDataMark) ++p;
    const unsigned char* const start = p;
    const unsigned char* const nine = stop - start > 9 ? start + 9 : stop;
    std::uint32_t value = 0;
    while (p < nine && static_cast<unsigned char>(*p - '0') <= 9) {
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
        ++p;
    }
    if (p == start || p == stop || *p > 32) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

// The city is looked at in 8-byte words: 4 of them cover its 30 bytes.
constexpr std::size_t kCityWords = (VarosMax + 7) / 8;

// Words are taken in little-endian order everywhere, so that the first byte in memory is
// the lowest: a byte-is-zero test can flag false bytes only above a true one, so the
// lowest flag is always right.
inline std::uint64_t loadWord(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

inline void storeBytes(char* to, std::uint64_t w, std::size_t count) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::memcpy(to, &w, count);
}

// Mask of the word's first `keep` bytes (0..8).
inline std::uint64_t firstBytesMask(std::size_t keep) {
    return keep >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * keep)) - 1;
}

// Index of the first byte 10, 13 or 26 among the word's 8 bytes, or 8.
inline std::size_t firstLineEnd(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const auto zeroBytes = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t found = zeroBytes(w ^ (ones * kLineFeed)) |
                                zeroBytes(w ^ (ones * kCarriageReturn)) |
                                zeroBytes(w ^ (ones * kEndOfDataMark));
    return found == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(found)) / 8;
}

inline bool endsLine(unsigned char c) {
    return c <= kEndOfDataMark && (c == kLineFeed || c == kCarriageReturn || c == kEndOfDataMark);
}

bool readRecordInBlock(DataFile& F, TElem& E) {
    const unsigned char* const block = F.block.get();
    const unsigned char* const stop = block + F.end;
    const unsigned char* p = block + F.pos;

    std::int32_t loki, livi;
    if (!plainCount(p, stop, loki) || !plainCount(p, stop, livi)) return false;

    // The city: up to 30 bytes before a line end or byte 26.
    const unsigned char* const cityStart = p;
    std::size_t length;
    const bool wordsFit = stop - p >= static_cast<std::ptrdiff_t>(kCityWords * 8);
    if (wordsFit) {
        length = VarosMax;
        for (std::size_t k = 0; k < kCityWords; ++k) {
            const std::size_t at = firstLineEnd(loadWord(p + 8 * k));
            if (at < 8) {
                length = std::min(8 * k + at, VarosMax);
                break;
            }
        }
        p += length;
    } else {
        const unsigned char* const cityLimit =
            stop - p > static_cast<std::ptrdiff_t>(VarosMax) ? p + VarosMax : stop;
        while (p < cityLimit && !endsLine(*p)) ++p;
        if (p == stop) return false; // the line may go on in the next block
        length = static_cast<std::size_t>(p - cityStart);
    }

    // The rest of the line, then its end: CR LF is one line end, byte 26 stays.
    while (p < stop && !endsLine(*p)) ++p;
    if (p == stop) return false;
    if (*p == kLineFeed) {
        ++p;
    } else if (*p == kCarriageReturn) {
        ++p;
        if (p == stop) return false; // a line feed may follow in the next block
        if (*p == kLineFeed) ++p;
    }

    E.Loki = loki;
    E.Livi = livi;
    E.Varos.Hossz = static_cast<std::uint8_t>(length);
    if (wordsFit) {
        // Whole words, with the bytes past the name cleared.
        for (std::size_t k = 0; k < kCityWords; ++k) {
            const std::size_t keep = length > 8 * k ? std::min<std::size_t>(length - 8 * k, 8) : 0;
            const std::uint64_t word = loadWord(cityStart + 8 * k) & firstBytesMask(keep);
            storeBytes(E.Varos.Betu + 8 * k, word, std::min<std::size_t>(VarosMax - 8 * k, 8));
        }
    } else {
        E.Varos = TVaros{};
        E.Varos.Hossz = static_cast<std::uint8_t>(length);
        std::memcpy(E.Varos.Betu, cityStart, length);
    }
    F.pos = static_cast<std::size_t>(p - block);
    return true;
}

} // namespace

TElem readRecord(DataFile& F) {
    TElem E;
    if (F.pendingError == kNoError && readRecordInBlock(F, E)) return E;
    E.Loki = readNumber(F);
    E.Livi = readNumber(F);
    E.Varos = readCity(F);
    skipLine(F);
    return E;
}

} // namespace tally
