#include "console/src/cell_width.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "console/src/cell_table.h" // generated: make cell-table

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
// The entries sort by their first code point; the last one not above keyFor(cp) is the
// last range starting at or before cp, the only one that can hold it.
constexpr std::uint32_t keyFor(char32_t cp) {
    return (static_cast<std::uint32_t>(cp) << cell_table::spanBits) | spanMask;
}

// For each block of 256 code points up to the last one-cell character, the first range
// ending in it or after it: a code point of block b can only lie in the ranges from
// blockStarts[b] to blockStarts[b + 1], a handful, so the search takes a few steps.
constexpr unsigned blockBits = 8;
constexpr std::size_t blockCount = (lastOf(oneCellRanges.back()) >> blockBits) + 1;
static_assert(oneCellRanges.size() <= 0xFFFF);

constexpr std::array<std::uint16_t, blockCount + 1> makeBlockStarts() {
    std::array<std::uint16_t, blockCount + 1> starts{};
    std::size_t r = 0;
    for (std::size_t b = 0; b <= blockCount; ++b) {
        while (r < oneCellRanges.size() && lastOf(oneCellRanges[r]) < (b << blockBits)) ++r;
        starts[b] = static_cast<std::uint16_t>(r);
    }
    return starts;
}
constexpr std::array<std::uint16_t, blockCount + 1> blockStarts = makeBlockStarts();

constexpr bool inTable(char32_t cp) {
    const std::size_t block = cp >> blockBits;
    if (block >= blockCount) return false;
    const std::size_t first = blockStarts[block];
    const std::size_t last =
        std::min<std::size_t>(blockStarts[block + 1], oneCellRanges.size() - 1);
    const std::uint32_t key = keyFor(cp);
    const std::uint32_t* base = oneCellRanges.data() + first;
    if (key < *base) return false;
    // The window halves without a branch to guess: the characters of a text jump about.
    for (std::size_t n = last - first + 1; n > 1;) {
        const std::size_t half = n / 2;
        base = base[half] <= key ? base + half : base;
        n -= half;
    }
    return cp <= lastOf(*base);
}

// The same answer by a plain search of the whole table, to check the index against.
constexpr bool inTableBySearch(char32_t cp) {
    const std::uint32_t key = keyFor(cp);
    std::size_t low = 0, high = oneCellRanges.size(); // the last entry <= key, if any
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (oneCellRanges[middle] <= key)
            low = middle;
        else
            high = middle;
    }
    return oneCellRanges[low] <= key && cp <= lastOf(oneCellRanges[low]);
}

constexpr bool rangesAreSortedApart() {
    for (std::size_t i = 1; i < oneCellRanges.size(); ++i)
        if (firstOf(oneCellRanges[i]) <= lastOf(oneCellRanges[i - 1])) return false;
    return true;
}
static_assert(rangesAreSortedApart(), "the search needs sorted ranges that do not overlap");

// Where the block index could go wrong: at the ends of every range and every block.
constexpr bool blockIndexAgreesWithSearch() {
    auto agrees = [](char32_t cp) { return inTable(cp) == inTableBySearch(cp); };
    for (std::uint32_t range : oneCellRanges)
        if (!agrees(firstOf(range) - 1) || !agrees(firstOf(range)) || !agrees(lastOf(range)) ||
            !agrees(lastOf(range) + 1))
            return false;
    for (std::size_t b = 1; b <= blockCount; ++b)
        if (!agrees(char32_t(b << blockBits) - 1) || !agrees(char32_t(b << blockBits)))
            return false;
    return true;
}
static_assert(blockIndexAgreesWithSearch());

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
