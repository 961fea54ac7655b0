// Whether a data file is valid UTF-8, judged block by block as the reader reads it, by
// the rule of the console, which draws the names (text/utf8.h). ASCII is passed over eight
// bytes at a time, and a file is looked at no more once a byte breaks the rule (for a code
// page 852 file mostly its first accented letter), so ASCII and code page 852 files cost
// little. A sequence cut by the end of a block is carried over to the next.
#include <cstring>

#include "tally/reader/format.h"
#include "text/utf8.h"
#include "text/words.h"

namespace tally {

namespace {

// What the lead byte of a sequence asks of the bytes after it; false for a byte that
// starts no sequence.
bool startSequence(Utf8Check& check, unsigned char b) {
    const text::Utf8Lead lead = text::utf8Lead(b);
    if (lead.continuations == 0) return false;
    check.needed = lead.continuations;
    check.low = lead.low;
    check.high = lead.high;
    return true;
}

// Takes the next byte of a sequence begun; false when it breaks it.
bool continueSequence(Utf8Check& check, unsigned char b) {
    if (b < check.low || b > check.high) return false;
    --check.needed;
    check.low = text::kContinuationLow;
    check.high = text::kContinuationHigh;
    return true;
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
        while (end - p >= static_cast<std::ptrdiff_t>(text::kWordBytes)) {
            const std::size_t ascii = text::firstFlaggedByte(text::highBytes(text::loadWord(p)));
            p += ascii;
            if (ascii != text::kWordBytes) break;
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
