#include "console/src/display.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "console/src/cell_table.h" // the one-cell ranges, made from the Unicode data
#include "text/utf8.h"

namespace console {

// The one-cell characters: a lookup in the ranges of cell_table.h.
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

// The display rule.
namespace {

// Bytes 0..31: 0 is a blank, the rest the PC glyphs.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t kHouseGlyph = 0x2302; // byte 127

// Bytes 128..255 in code page 852.
constexpr std::array<char32_t, 128> kCodePage852 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7, // 80
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106, // 88
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A, // 90
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E, // A0
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A, // B0
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, // C8
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE, // D0
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580, // D8
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161, // E0
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4, // E8
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8, // F0
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0, // F8
};

// Every character of the byte table outside ASCII and the one-cell characters (by the
// Unicode data only the soft hyphen), sorted, so the sanitiser can tell them quickly.
struct TableCharacterSet {
    std::array<char32_t, 160> items{};
    std::size_t count = 0;
};

TableCharacterSet makeTableCharacterSet() {
    TableCharacterSet set;
    auto add = [&set](char32_t cp) {
        if (cp >= 0x80 && !isOneCellCharacter(cp)) set.items[set.count++] = cp;
    };
    for (char32_t cp : kLowGlyphs) add(cp);
    add(kHouseGlyph);
    for (char32_t cp : kCodePage852) add(cp);
    std::sort(set.items.begin(), set.items.begin() + static_cast<std::ptrdiff_t>(set.count));
    return set;
}

// Whether cp is one of them: the sanitiser's question once the one-cell rule said no.
// Out of line, so that the rest of isDisplayable (for Latin a few compares) is inlined
// into putCharacterSlow.
[[gnu::noinline]] bool isOtherTableCharacter(char32_t cp) {
    static const TableCharacterSet set = makeTableCharacterSet();
    return std::binary_search(set.items.begin(), set.items.begin() + set.count, cp);
}

// A valid sequence (of any character) at pos, or nothing.
Glyph decodeUtf8At(std::string_view bytes, std::size_t pos) {
    const text::Utf8Sequence s = text::decodeUtf8(
        reinterpret_cast<const std::uint8_t*>(bytes.data()) + pos, bytes.size() - pos);
    if (s.status != text::Utf8Sequence::Status::Complete) return {};
    return {s.codePoint, s.length};
}

constexpr std::array<char32_t, 256> makeByteCharacters() {
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        if (b < 32)
            table[b] = kLowGlyphs[b];
        else if (b < 127)
            table[b] = static_cast<char32_t>(b);
        else if (b == 127)
            table[b] = kHouseGlyph;
        else
            table[b] = kCodePage852[b - 128];
    }
    return table;
}

} // namespace

constinit const std::array<char32_t, 256> kByteCharacters = makeByteCharacters();

static_assert(std::ranges::all_of(makeByteCharacters(), [](char32_t cp) { return cp < 0x10000; }),
              "kByteUtf8 holds kMaxByteUtf8 bytes per byte");

namespace {

// Every character of the byte table is displayable (the tests check it) and below
// U+10000 (the static_assert above), so plain UTF-8 encoding gives what putCharacter
// would, in kMaxByteUtf8 bytes at most.
constexpr std::array<Utf8Bytes, 256> makeByteUtf8(bool everyByte) {
    std::array<Utf8Bytes, 256> table{};
    const std::array<char32_t, 256> characters = makeByteCharacters(); // at compile time
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = characters[b];
        Utf8Bytes& g = table[b];
        if (!everyByte &&
            (b == 7 || b == 8 || b == 10 || b == 13 || mayStartOneCellSequence(std::uint8_t(b)))) {
            g.length = 0;
        } else {
            char bytes[4] = {};
            g.length = static_cast<std::uint8_t>(text::encodeUtf8(bytes, cp));
            for (std::size_t i = 0; i < kMaxByteUtf8; ++i) g.bytes[i] = bytes[i];
        }
    }
    return table;
}

} // namespace

constinit const std::array<Utf8Bytes, 256> kByteUtf8 = makeByteUtf8(false);
constinit const std::array<Utf8Bytes, 256> kDataByteUtf8 = makeByteUtf8(true);

Glyph oneCellSequenceAt(std::string_view bytes, std::size_t pos) {
    const Glyph s = decodeUtf8At(bytes, pos);
    if (s.length == 0 || !isOneCellCharacter(s.codePoint)) return {};
    return s;
}

int codePage852ByteFor(char32_t codePoint) {
    for (std::size_t i = 0; i < kCodePage852.size(); ++i)
        if (kCodePage852[i] == codePoint) return static_cast<int>(128 + i);
    return -1;
}

bool isDisplayable(char32_t cp) {
    // Printable ASCII is one cell; the set holds the byte table's other characters.
    return isOneCellCharacter(cp) || (cp >= 0x80 && isOtherTableCharacter(cp));
}

void appendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, text::encodeUtf8(bytes, cp));
}

char* putCharacterSlow(char* dst, char32_t codePoint) {
    if (!isDisplayable(codePoint)) {
        *dst = '?';
        return dst + 1;
    }
    return dst + text::encodeUtf8(dst, codePoint); // at most kMaxCharacterBytes
}

} // namespace console
