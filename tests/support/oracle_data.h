// Data files as the reading rules describe them, written apart from the reader, for the
// references of the fuzz targets and tests: the records a file's bytes give, where the
// data ends, why reading stopped, the merged list (ascending names, byte by byte; equal
// names later first), the kind of each file's names (UTF-8 or code page 852), and the
// figures of the totals and maxima reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/oracle_code_page.h"

namespace oracle {

struct Record {
    std::int32_t loki = 0;
    std::int32_t livi = 0;
    std::string city;                   // at most 30 bytes, as read
    Encoding encoding = Encoding::Utf8; // its file's
    friend bool operator==(const Record&, const Record&) = default;
};

enum class DataEnd {
    End,           // the bytes ran out
    Mark,          // byte 26, at `markAt`
    InvalidNumber, // a token that is no number
    ReadFault,     // the read after the last byte failed, and more was needed
};

struct FileRead {
    std::vector<Record> records; // in reading order, up to the stop
    DataEnd end = DataEnd::End;
    std::size_t markAt = 0;
    // Bytes the reader had to look at: every byte before `looked`; one past the size when
    // it asked for more than there was.
    std::size_t looked = 0;
    // The reader asked for a byte past the last and found the end (not a failing read):
    // it then knows the whole file.
    bool reachedEnd = false;
    // The 1-based line of the stop: where the invalid token starts, or where the failed
    // read would have begun (after the last byte, so after a line end there).
    std::size_t errorLine = 0;
    std::string badToken; // InvalidNumber: the token
    // Nothing to merge: the file counts as empty (only white space before its end or the
    // mark). A read that stops on an error is never empty.
    bool empty() const { return records.empty() && (end == DataEnd::End || end == DataEnd::Mark); }
    bool failed() const { return end == DataEnd::InvalidNumber || end == DataEnd::ReadFault; }
};

// The length of the UTF-8 sequence of a character that starts at bytes[pos], 0 when none
// does: a lead byte of 2, 3 or 4 bytes and then only continuation bytes, the value in the
// shortest form, no surrogate and at most U+10FFFF. With `whole` the sequence must be all
// there; otherwise it may be cut short at the end of the bytes (the length is then of
// what is there).
inline std::size_t utf8SequenceAt(std::string_view bytes, std::size_t pos, bool whole) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = b(pos);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead >= 0xF8) return 0;
    const std::size_t there = std::min(length, bytes.size() - pos);
    if (there < length && whole) return 0;
    for (std::size_t i = 1; i < there; ++i)
        if ((b(pos + i) & 0xC0) != 0x80) return 0;
    // The value's range: the bytes that are there, the missing ones as small or as large
    // as they can be; a cut sequence fits when some completion of it is valid.
    std::uint32_t low = lead & (0x7F >> length), high = low;
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint32_t c = i < there ? (b(pos + i) & 0x3F) : 0;
        low = (low << 6) | c;
        high = (high << 6) | (i < there ? c : 0x3F);
    }
    const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    const auto valid = [](std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); };
    if (there == length) return low >= smallest && valid(low) ? length : 0;
    // Some value in [max(low, smallest), min(high, 0x10FFFF)] is off the surrogates.
    const std::uint32_t from = std::max(low, smallest),
                        to = std::min<std::uint32_t>(high, 0x10FFFF);
    if (from > to) return 0;
    const bool allSurrogates = from >= 0xD800 && to <= 0xDFFF;
    return allSurrogates ? 0 : there;
}

// The kind of a file's names from the bytes read of it: UTF-8 while those up to the end
// of the data (the first byte 26, which ends it; nothing after it counts) are valid UTF-8,
// code page 852 otherwise. `whole`: the bytes are all the file holds, so a sequence cut by
// their end is broken; otherwise reading stopped there and the rest may still fit.
inline Encoding encodingOf(std::string_view bytes, bool whole) {
    if (const std::size_t mark = bytes.find('\x1a'); mark != std::string_view::npos) {
        bytes = bytes.substr(0, mark + 1);
        whole = true;
    }
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t n = utf8SequenceAt(bytes, pos, whole);
        if (n == 0) return Encoding::CodePage852;
        pos += n;
    }
    return Encoding::Utf8;
}

// The value of a number token, or false when it is no number: an optional sign, an
// optional base prefix ($, 0x, 0X, x or X hexadecimal; % binary; & octal), then at least one
// digit of the base. Decimal values lie in the 32-bit signed range; a prefixed value is
// any 32-bit pattern, taken as two's complement, and a minus negates it.
inline bool numberValue(std::string_view token, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    unsigned base = 10;
    const std::string_view rest = token.substr(i);
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        i += 2;
    } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        base = 16;
        i += 1;
    } else if (!rest.empty() && rest[0] == '%') {
        base = 2;
        i += 1;
    } else if (!rest.empty() && rest[0] == '&') {
        base = 8;
        i += 1;
    }
    if (i == token.size()) return false;
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = base == 10 ? (negative ? 2147483648u : 2147483647u) : 0xFFFFFFFFu;
    for (; i < token.size(); ++i) {
        const char c = token[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        if (digit >= base) return false;
        magnitude = magnitude * base + digit;
        if (magnitude > limit) return false; // and stays so: no overflow
    }
    const auto bits = static_cast<std::uint32_t>(magnitude);
    value = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return true;
}

inline void setEncoding(FileRead& read, Encoding e) {
    for (Record& r : read.records) r.encoding = e;
}

// Reads the bytes of one data file record by record, as the merge does: the end-of-data
// test (white space skipped, then the end or the mark), then the Loki count, the Livi count,
// the city and the skip to the next line. With faultAfter, reading past the last byte is a
// failed read instead of the end. A file read to its end or its mark gives its records its
// encoding; after a stop that depends on how far it was read (encodingOf, whole when
// reachedEnd).
inline FileRead readByRules(std::string_view bytes, bool faultAfter = false) {
    FileRead out;
    std::size_t pos = 0;
    bool faulted = false;
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // Whether byte i is there to look at; looking past the end fails with faultAfter.
    const auto has = [&](std::size_t i) {
        out.looked = std::max(out.looked, i + 1);
        if (i < bytes.size()) return true;
        if (faultAfter) {
            faulted = true;
        } else {
            out.reachedEnd = true;
        }
        return false;
    };
    const auto white = [](std::uint8_t c) { return c <= 32 && c != 26; };
    const auto lineOf = [&](std::size_t at) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < at; ++i) {
            if (b(i) == '\n' || (b(i) == '\r' && !(i + 1 < bytes.size() && b(i + 1) == '\n')))
                ++line;
        }
        return line;
    };
    const auto skipWhite = [&] {
        while (has(pos) && white(b(pos))) ++pos;
    };
    // False on an invalid token (the stop is recorded).
    const auto number = [&](std::int32_t& value) {
        value = 0;
        skipWhite();
        if (faulted || pos >= bytes.size() || b(pos) == 26) return true;
        const std::size_t start = pos;
        while (pos - start < 255 && has(pos) && b(pos) > 32) ++pos;
        if (faulted) return true;
        if (!numberValue(bytes.substr(start, pos - start), value)) {
            value = 0;
            out.end = DataEnd::InvalidNumber;
            out.errorLine = lineOf(start);
            out.badToken = std::string(bytes.substr(start, pos - start));
            return false;
        }
        return true;
    };

    for (;;) {
        skipWhite();
        if (faulted) {
            out.end = DataEnd::ReadFault;
            out.errorLine = lineOf(bytes.size());
            return out;
        }
        if (pos >= bytes.size()) {
            out.end = DataEnd::End;
            setEncoding(out, encodingOf(bytes, true));
            return out;
        }
        if (b(pos) == 26) {
            out.end = DataEnd::Mark;
            out.markAt = pos;
            setEncoding(out, encodingOf(bytes.substr(0, pos + 1), true));
            return out;
        }
        Record r;
        if (!number(r.loki) || !number(r.livi)) return out;
        while (!faulted && r.city.size() < 30 && has(pos) && b(pos) != '\r' && b(pos) != '\n' &&
               b(pos) != 26)
            r.city += static_cast<char>(b(pos++));
        // The skip to the next line: up to and with a line end (CR LF is one), never the mark.
        while (!faulted && has(pos) && b(pos) != 26) {
            const std::uint8_t c = b(pos++);
            if (c == '\n') break;
            if (c == '\r') {
                if (has(pos) && b(pos) == '\n') ++pos;
                break;
            }
        }
        if (faulted) {
            out.end = DataEnd::ReadFault;
            out.errorLine = lineOf(bytes.size());
            return out;
        }
        out.records.push_back(r);
    }
}

// Name order: bytes compared as unsigned values over the common length, the first
// difference decides, and a name that begins another is the smaller.
inline bool nameBefore(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<std::uint8_t>(a[i]);
        const auto y = static_cast<std::uint8_t>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// The list the merge must build from records in reading order (file after file): each
// record goes directly before the first element whose name is not smaller, so equal
// names come out later first.
class MergedList {
  public:
    void add(const Record& r) {
        const auto place = std::lower_bound(
            elements_.begin(), elements_.end(), r,
            [](const Record& e, const Record& added) { return nameBefore(e.city, added.city); });
        elements_.insert(place, r);
    }
    void add(const std::vector<Record>& records) {
        for (const Record& r : records) add(r);
    }
    const std::vector<Record>& elements() const { return elements_; }

  private:
    std::vector<Record> elements_;
};

// The totals report's sums (64-bit) and the maxima report's figures: each side's count
// starts at 0 with no city, and only a greater count replaces it, so the first of equal
// maxima in list order stays.
struct Figures {
    std::int64_t lokiTotal = 0, liviTotal = 0;
    std::int32_t lokiMost = 0, liviMost = 0;
    std::string lokiCity, liviCity;
    Encoding lokiEncoding = Encoding::Utf8, liviEncoding = Encoding::Utf8;
};

inline Figures figuresOf(const std::vector<Record>& list) {
    Figures f;
    for (const Record& r : list) {
        f.lokiTotal += r.loki;
        f.liviTotal += r.livi;
        if (r.loki > f.lokiMost) {
            f.lokiMost = r.loki;
            f.lokiCity = r.city;
            f.lokiEncoding = r.encoding;
        }
        if (r.livi > f.liviMost) {
            f.liviMost = r.livi;
            f.liviCity = r.city;
            f.liviEncoding = r.encoding;
        }
    }
    return f;
}

} // namespace oracle
