#include "console/src/output_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "console/console.h"
#include "text/words.h"

namespace console {

namespace {

using text::loadWord;

// Flags (bit 7 of a byte) the bytes of v that are not printable ASCII (0x20..0x7E):
// below 0x20 the subtraction, 0x7F the addition, 0x80 and above the byte itself set
// it. Borrows and carries only run upwards from a flagged byte, so the lowest flag is
// always right, and the bytes below it are printable.
std::uint64_t nonPrintable(std::uint64_t v) {
    return ((v - text::kEveryByteOne * 0x20) | (v + text::kEveryByteOne) | v) &
           text::kEveryByteHigh;
}

// Puts the printable ASCII bytes at the start of word (the bytes of p) and moves past
// them; returns their count, 8 for a whole word.
std::size_t putPrintable(std::uint64_t word, const char*& p, char*& out) {
    text::storeWord(out, word); // only the printable bytes count
    const std::size_t n = text::firstFlaggedByte(nonPrintable(word));
    p += n;
    out += n;
    return n;
}

// Where the first byte to escape lies from `from` on; the end when there is none.
std::size_t nextEscaped(std::string_view bytes, std::size_t from, std::string_view escaped) {
    std::size_t stop = bytes.size();
    for (const char e : escaped) {
        if (const void* at = std::memchr(bytes.data() + from, e, stop - from))
            stop = static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data());
    }
    return stop;
}

// A word may be stored whole past the last glyph.
constexpr std::size_t kWord = text::kWordBytes;

} // namespace

std::size_t OutputBuffer::appendGlyphRun(std::string_view bytes) {
    // Room for the longest glyph of every byte and one word more.
    std::size_t n = bytes.size();
    if (capacity_ - used_ < n * kMaxByteUtf8 + kWord) {
        flush();
        n = std::min(n, (capacity_ - kWord) / kMaxByteUtf8);
    }
    // Printable ASCII goes eight bytes at a time; fewer than eight before the end are
    // taken from the word that ends there (when the run has that many bytes), shifted
    // down, so that the zero bytes above them end the run. Other bytes come from the
    // table of the bytes' UTF-8.
    const char* const begin = bytes.data();
    const char* const end = begin + n;
    const char* p = begin;
    char* out = block_.get() + used_;
    for (;;) {
        std::size_t taken = kWord;
        while (taken == kWord && end - p >= static_cast<std::ptrdiff_t>(kWord))
            taken = putPrintable(loadWord(p), p, out);
        if (taken == kWord && p < end && n >= kWord) {
            const auto left = static_cast<std::size_t>(end - p);
            putPrintable(loadWord(end - kWord) >> (8 * (kWord - left)), p, out);
        }
        if (p == end) break;
        const Utf8Bytes& utf8 = kByteUtf8[static_cast<std::uint8_t>(*p)];
        if (utf8.length == 0) break;
        std::memcpy(out, &utf8, sizeof utf8); // the bytes past the length do not count
        out += utf8.length;
        ++p;
    }
    used_ = static_cast<std::size_t>(out - block_.get());
    return static_cast<std::size_t>(p - begin);
}

bool OutputBuffer::makeRoom(std::size_t size) {
    if (capacity_ - used_ >= size) return true;
    flush();
    return capacity_ >= size;
}

[[gnu::always_inline]] inline char* putGlyphsOfData(char* out, std::string_view bytes,
                                                    DataEncoding encoding, std::size_t& glyphs) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (encoding == DataEncoding::CodePage852) {
        // A glyph per byte from the table: no byte is taken with another.
        for (; p < end; ++p) {
            const Utf8Bytes& utf8 = kDataByteUtf8[static_cast<std::uint8_t>(*p)];
            std::memcpy(out, &utf8, sizeof utf8); // the bytes past the length do not count
            out += utf8.length;
        }
        glyphs = bytes.size();
        return out;
    }
    glyphs = 0;
    while (p < end) {
        // Printable ASCII eight bytes at a time, while there are eight.
        if (end - p >= static_cast<std::ptrdiff_t>(kWord)) {
            const std::size_t n = putPrintable(loadWord(p), p, out);
            glyphs += n;
            if (n == kWord) continue;
        }
        if (p == end) break;
        const auto byte = static_cast<std::uint8_t>(*p);
        if (mayStartOneCellSequence(byte)) {
            const Glyph sequence = oneCellSequenceAt({p, static_cast<std::size_t>(end - p)}, 0);
            if (sequence.length != 0) {
                // A valid sequence's character takes the same bytes again.
                std::memcpy(out, p, sequence.length);
                out += sequence.length;
                p += sequence.length;
                ++glyphs;
                continue;
            }
        }
        const Utf8Bytes& utf8 = kDataByteUtf8[byte];
        std::memcpy(out, &utf8, sizeof utf8); // the bytes past the length do not count
        out += utf8.length;
        ++p;
        ++glyphs;
    }
    return out;
}

[[gnu::always_inline]] inline bool putPlainTextInline(char*& at, std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    char* out = at;
    bool plain = true;
    while (end - p >= static_cast<std::ptrdiff_t>(kWord)) {
        if (putPrintable(loadWord(p), p, out) < kWord) {
            plain = false;
            break;
        }
    }
    if (plain && p < end) {
        // Fewer than eight left: from the word that ends there, shifted down (zeros above
        // them end the run), or byte by byte in a text that short.
        const auto left = static_cast<std::size_t>(end - p);
        if (text.size() >= kWord) {
            plain = putPrintable(loadWord(end - kWord) >> (8 * (kWord - left)), p, out) == left;
        } else {
            for (; p < end && *p >= 0x20 && *p < 0x7F; ++p) *out++ = *p;
            plain = p == end;
        }
    }
    at = out;
    return plain;
}

char* putDataGlyphs(char* out, std::string_view bytes, DataEncoding encoding, std::size_t& glyphs) {
    return putGlyphsOfData(out, bytes, encoding, glyphs);
}

bool putPlainText(char*& at, std::string_view text) {
    return putPlainTextInline(at, text);
}

std::size_t OutputBuffer::putDataGlyphs(std::string_view bytes, DataEncoding encoding) {
    std::size_t glyphs = 0;
    char* const end = putGlyphsOfData(block_.get() + used_, bytes, encoding, glyphs);
    used_ = static_cast<std::size_t>(end - block_.get());
    return glyphs;
}

bool OutputBuffer::putPlainText(std::string_view text) {
    char* out = block_.get() + used_;
    const bool plain = putPlainTextInline(out, text);
    used_ = static_cast<std::size_t>(out - block_.get());
    return plain;
}

void OutputBuffer::appendText(std::string_view bytes) {
    while (!bytes.empty()) {
        if (used_ == capacity_) flush();
        const std::size_t n = std::min(bytes.size(), capacity_ - used_);
        std::memcpy(block_.get() + used_, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
    }
}

void OutputBuffer::appendDataAsUtf8(std::string_view bytes, std::string_view escaped, char escape,
                                    DataEncoding encoding) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Up to the next byte to escape: the glyph runs, and a glyph at a time where a run
        // stops (a byte that may start a UTF-8 sequence, or 7, 8, 10, 13).
        const std::size_t stop = nextEscaped(bytes, pos, escaped);
        while (pos < stop) {
            pos += appendGlyphRun(bytes.substr(pos, stop - pos));
            if (pos == stop) break;
            const Glyph glyph = nextDataGlyph(bytes, pos, encoding);
            appendCell(glyph.codePoint);
            pos += glyph.length;
        }
        if (pos == bytes.size()) break;
        const char pair[2] = {escape, bytes[pos]};
        appendControl({pair, 2});
        ++pos;
    }
}

void OutputBuffer::appendFormRow(std::string_view before, std::string_view bytes,
                                 std::string_view escaped, char escape, DataEncoding encoding,
                                 std::string_view after) {
    appendText(before);
    appendDataAsUtf8(bytes, escaped, escape, encoding);
    appendText(after);
}

void OutputBuffer::writeThrough(std::string_view bytes) {
    if (bytes.size() < capacity_) {
        appendText(bytes);
        return;
    }
    flush();
    if (failed_ || bytes.empty()) return;
    if (const int error = device_.writeAll(bytes.data(), bytes.size()); error != 0) {
        failed_ = true;
        throw OutputFailed(error);
    }
}

void OutputBuffer::flush() {
    const std::size_t size = std::exchange(used_, 0);
    // After a failure the device is gone; nothing more can be shown.
    if (failed_ || size == 0) return;
    if (const int error = device_.writeAll(block_.get(), size); error != 0) {
        failed_ = true;
        throw OutputFailed(error);
    }
}

void OutputBuffer::flushAtEnd() noexcept {
    try {
        flush();
    } catch (const OutputFailed&) {
        // kept in failed_
    }
}

} // namespace console
