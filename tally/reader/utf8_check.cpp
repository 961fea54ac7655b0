// Whether a data file is valid UTF-8, judged block by block as the reader reads it. The
// rule is the console's, which draws the names: the shortest form only, no surrogates,
// nothing past U+10FFFF. ASCII is passed over eight bytes at a time, and a file is
// looked at no more once a byte breaks the rule (for a code page 852 file mostly its
// first accented letter), so ASCII and code page 852 files cost next to nothing.
#include <bit>
#include <cstring>

#include "tally/reader/format.h"

namespace tally {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080;

// What the lead byte of a sequence asks of the bytes after it: how many, and the range of
// the first (which keeps the form shortest, off the surrogates and within U+10FFFF); false
// for a byte that starts no sequence.
bool startSequence(Utf8Check& check, unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        check.needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        check.needed = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        check.needed = 3;
    } else {
        return false;
    }
    check.low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    check.high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    return true;
}

// Takes the next byte of a sequence begun; false when it breaks it.
bool continueSequence(Utf8Check& check, unsigned char b) {
    if (b < check.low || b > check.high) return false;
    --check.needed;
    check.low = 0x80;
    check.high = 0xBF;
    return true;
}

std::uint64_t wordAt(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// Where the first byte of 128 or more lies among the 8 at p (8 when there is none).
std::size_t firstHighByte(const unsigned char* p) {
    const std::uint64_t high = wordAt(p) & kHighBits;
    if (high == 0) return 8;
    return static_cast<std::size_t>(std::endian::native == std::endian::little
                                        ? std::countr_zero(high)
                                        : std::countl_zero(high)) /
           8;
}

// The whole sequence at p, where 4 bytes at least are readable: its length, or 0 when it
// is none. The common case, a two-byte letter, is settled first.
std::size_t sequenceAt(const unsigned char* p) {
    if (p[0] >= 0xC2 && p[0] <= 0xDF) return (p[1] & 0xC0) == 0x80 ? 2 : 0;
    Utf8Check sequence;
    if (!startSequence(sequence, p[0])) return 0;
    const std::size_t length = sequence.needed + 1u;
    for (std::size_t i = 1; i < length; ++i)
        if (!continueSequence(sequence, p[i])) return 0;
    return length;
}

} // namespace

void checkUtf8(Utf8Check& check, const unsigned char* bytes, std::size_t n) {
    if (!check.valid || check.ended || n == 0) return;
    const unsigned char* p = bytes;
    const unsigned char* end = bytes + n;
    // The mark ends the data. It is checked itself: a sequence it cuts is broken.
    if (const void* mark = std::memchr(bytes, kEndOfDataMark, n)) {
        end = static_cast<const unsigned char*>(mark) + 1;
        check.ended = true;
    }
    // A sequence cut by the end of the block before.
    while (check.needed != 0 && p < end) {
        if (!continueSequence(check, *p++)) {
            check.valid = false;
            return;
        }
    }
    for (;;) {
        // ASCII: 16 bytes at a time, then up to the first byte past it.
        while (end - p >= 16 && ((wordAt(p) | wordAt(p + 8)) & kHighBits) == 0) p += 16;
        if (end - p < 8) break;
        const std::size_t ascii = firstHighByte(p);
        p += ascii;
        if (ascii == 8) continue;
        if (end - p < 4) break;
        const std::size_t length = sequenceAt(p);
        if (length == 0) {
            check.valid = false;
            return;
        }
        p += length;
    }
    // The last few bytes, one at a time; a sequence they leave open waits for the next
    // block.
    for (; p < end; ++p) {
        const bool fits = check.needed != 0 ? continueSequence(check, *p)
                          : *p < 0x80       ? true
                                            : startSequence(check, *p);
        if (!fits) {
            check.valid = false;
            return;
        }
    }
}

void endUtf8Check(Utf8Check& check) {
    if (check.needed != 0) check.valid = false;
    check.ended = true;
}

TKodolas namesEncoding(const DataFile& F) {
    return F.utf8.valid ? TKodolas::Utf8 : TKodolas::Kodlap852;
}

} // namespace tally
