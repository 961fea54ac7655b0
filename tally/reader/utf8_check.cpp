// Whether a data file is valid UTF-8, judged block by block as the reader reads it. The
// rule is the console's, which draws the names: the shortest form only, no surrogates,
// nothing past U+10FFFF. ASCII is passed over eight bytes at a time, and a file is
// looked at no more once a byte breaks the rule (for a code page 852 file mostly its
// first accented letter), so ASCII and code page 852 files cost little. A sequence cut by
// the end of a block is carried over to the next.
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

// Where the first byte of 128 or more lies among the 8 at p (8 when there is none).
std::size_t firstHighByte(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t high = word & kHighBits;
    if (high == 0) return 8;
    return static_cast<std::size_t>(std::endian::native == std::endian::little
                                        ? std::countr_zero(high)
                                        : std::countl_zero(high)) /
           8;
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
    while (p < end) {
        if (check.needed != 0) {
            if (!continueSequence(check, *p++)) {
                check.valid = false;
                return;
            }
            continue;
        }
        // ASCII a word at a time, up to the first byte past it.
        while (end - p >= 8) {
            const std::size_t ascii = firstHighByte(p);
            p += ascii;
            if (ascii != 8) break;
        }
        while (p < end && *p < 0x80) ++p;
        if (p < end && !startSequence(check, *p++)) {
            check.valid = false;
            return;
        }
    }
}

void endUtf8Check(Utf8Check& check) {
    if (check.needed != 0) check.valid = false;
    check.ended = true;
}

NameEncoding namesEncoding(const DataFile& F) {
    return F.utf8.valid ? NameEncoding::Utf8 : NameEncoding::CodePage852;
}

} // namespace tally
