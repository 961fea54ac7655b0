// The bytes a data file gives a meaning, and the classes the reading rules use.
#pragma once

namespace tally {

inline constexpr unsigned char kLineFeed = 10;
inline constexpr unsigned char kCarriageReturn = 13;
inline constexpr unsigned char kEndOfDataMark = 26;

// Skipped before a number: every byte up to the blank, except the end-of-data mark.
constexpr bool isWhiteSpace(unsigned char c) {
    return c <= 32 && c != kEndOfDataMark;
}

// Ends a city (and a skipped line). Most bytes of a name are above 26, so one comparison
// settles them.
constexpr bool endsCity(unsigned char c) {
    return c <= kEndOfDataMark && (c == kLineFeed || c == kCarriageReturn || c == kEndOfDataMark);
}

} // namespace tally
