#include "cell_width.h"

#include <algorithm>
#include <cstdint>

#include "cell_table.h" // generated, in the build folder

namespace console {

namespace {

using cell_table::oneCellRanges;
constexpr std::uint32_t spanMask = (std::uint32_t{1} << cell_table::spanBits) - 1;

constexpr char32_t firstOf(std::uint32_t range) {
    return range >> cell_table::spanBits;
}
constexpr char32_t lastOf(std::uint32_t range) {
    return firstOf(range) + (range & spanMask);
}

constexpr bool inTable(char32_t cp) {
    if (cp > 0x10FFFF) return false;
    // Entries sort by their first code point: the last one starting at or before cp is
    // the only range that can hold it.
    const std::uint32_t key = (static_cast<std::uint32_t>(cp) << cell_table::spanBits) | spanMask;
    const auto after = std::upper_bound(oneCellRanges.begin(), oneCellRanges.end(), key);
    return after != oneCellRanges.begin() && cp <= lastOf(*(after - 1));
}

constexpr bool rangesAreSortedApart() {
    for (std::size_t i = 1; i < oneCellRanges.size(); ++i)
        if (firstOf(oneCellRanges[i]) <= lastOf(oneCellRanges[i - 1])) return false;
    return true;
}
static_assert(rangesAreSortedApart(), "the search needs sorted ranges that do not overlap");

constexpr bool fastPathAgreesWithTable() {
    for (char32_t cp = 0; cp < 0x300; ++cp)
        if (isOneCellCharacter(cp) != inTable(cp)) return false;
    return true;
}
static_assert(fastPathAgreesWithTable(),
              "isOneCellCharacter's rule below U+0300 no longer matches the Unicode data");

} // namespace

bool detail::isOneCellInTable(char32_t codePoint) {
    return inTable(codePoint);
}

} // namespace console
