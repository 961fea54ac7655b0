// The reader's own: the bytes a data file gives a meaning, the classes the reading rules
// use, and the rules themselves, field by field. Shared by the block reader, the
// whole-record fast path and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ListaUni/ListaUni.h"
#include "tally/reader/datafile.h"

namespace tally {

inline constexpr unsigned char kLineFeed = 10;
inline constexpr unsigned char kCarriageReturn = 13;

// Bytes asked for by one read from a file.
inline constexpr std::size_t kBlockSize = 256 * 1024;

// Skipped before a number: every byte up to the blank, except the end-of-data mark.
constexpr bool isWhiteSpace(unsigned char c) {
    return c <= 32 && c != kEndOfDataMark;
}

// Ends a city (and a skipped line). Most bytes of a name are above 26, so one comparison
// settles them.
constexpr bool endsCity(unsigned char c) {
    return c <= kEndOfDataMark && (c == kLineFeed || c == kCarriageReturn || c == kEndOfDataMark);
}

// Line ends in the file before the byte at block[offset].
std::uint64_t lineEndsBefore(const DataFile& F, std::size_t offset);
// Makes the token, which lies in the block, the pending invalid number (unless an error
// is pending already), with its line.
void setInvalidNumber(DataFile& F, std::string_view token);

// Moves the unread bytes to the front of the block and reads more behind them. False
// when nothing more came: the end of the source, or a failure (pending error 100).
bool readMore(DataFile& F);
// Skips white space, reading more as needed; true when a byte stands at F.pos after it,
// false at the end of the source or on a failure (then pending).
bool skipWhiteSpace(DataFile& F);

// Takes n more bytes of the data into the check, up to and including the end-of-data
// mark, if they hold one (utf8_check.cpp).
void checkUtf8(Utf8Check& check, const unsigned char* bytes, std::size_t n);
// The data ended (the end of the file): a sequence still waiting for its bytes breaks it.
void endUtf8Check(Utf8Check& check);

// The fields of a record, exactly as the rules say. Each does nothing (0, an empty
// city) while an error is pending.
std::int32_t readNumber(DataFile& F);
CityName readCity(DataFile& F);
void skipLine(DataFile& F);
// Value of one number token, or false when the token is not a valid number.
bool parseNumberToken(std::string_view token, std::int32_t& value);

// The fast path of readRecord: one whole record of the common form (two plain decimal
// counts, a line inside the block) in one pass. False, with nothing consumed, for any
// other record, which the fields then read.
bool readPlainRecord(DataFile& F, TElem& E);

} // namespace tally
