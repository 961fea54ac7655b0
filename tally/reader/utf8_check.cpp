// Whether a data file is valid UTF-8, judged block by block as the reader reads it. The
// rule is the console's, which draws the names: the shortest form only, no surrogates,
// nothing past U+10FFFF. ASCII is passed over eight bytes at a time, and a file is
// looked at no more once a byte breaks the rule (for a code page 852 file mostly its
// first accented letter), so ASCII and code page 852 files cost next to nothing.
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

// The bytes from p up to the first one of 128 or more, or to `end`.
const unsigned char* skipAscii(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if ((word & kHighBits) != 0) break;
        p += 8;
    }
    while (p < end && *p < 0x80) ++p;
    return p;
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
        if (check.needed == 0) {
            p = skipAscii(p, end);
            if (p == end) break;
            if (!startSequence(check, *p++)) {
                check.valid = false;
                return;
            }
            continue;
        }
        const unsigned char b = *p++;
        if (b < check.low || b > check.high) {
            check.valid = false;
            return;
        }
        --check.needed;
        check.low = 0x80;
        check.high = 0xBF;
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
