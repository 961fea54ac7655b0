// Data files: opening by the typed name, reading bytes in large blocks, the pending
// read error and the end-of-data test. Standard input (an empty name) is read through
// the console, which owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ListaUni/ListaUni.h"

namespace tally {

// Pending error codes.
inline constexpr int kNoError = 0;
inline constexpr int kFileNotFound = 2; // missing, a folder, or not openable
inline constexpr int kReadFault = 100;  // the system's read failed
inline constexpr int kInvalidNumber = 106;

// Bytes asked for by one read from a file.
inline constexpr std::size_t kBlockSize = 256 * 1024;
// Longest number token; longer runs of bytes above 32 are split into several tokens.
inline constexpr std::size_t kTokenMax = 255;

struct DataFile {
    int fd = -1; // -1 while closed, and for standard input
    bool isOpen = false;
    bool fromStandardInput = false; // empty name: bytes come from console::readStandardInput
    bool sourceDone = false;        // nothing more to read from the source
    bool readFailed = false;        // the source failed; never taken for the end of data
    int pendingError = kNoError;

    // Bytes read but not consumed are block[pos, end). A refill moves them to the front
    // first, so a token cut by a block boundary is whole again after it.
    std::unique_ptr<unsigned char[]> block;
    std::size_t capacity = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
    std::size_t readSize = kBlockSize; // bytes asked for by one read
    std::string piece;                 // standard input arrives here first
};

// Opens the named file read-only (an existing file only; a folder counts as missing).
// A '\' in the name is taken as '/'. An empty name opens standard input. A failure is
// recorded as the pending error, never a stop. `readSize` only exists for tests that
// move the block boundaries.
void openDataFile(DataFile& F, std::string_view name, std::size_t readSize = kBlockSize);
// Returns the pending error code and clears it.
inline int fetchError(DataFile& F) {
    const int code = F.pendingError;
    F.pendingError = kNoError;
    return code;
}
// Skips white space, reading more as needed; true when a byte stands at F.pos after it,
// false at the end of the source or on a failure (then pending).
bool skipWhiteSpace(DataFile& F);
// atEndOfData past the first byte: skips white space, reading more as needed.
bool endOfDataAfterWhiteSpace(DataFile& F);
// True when nothing but white space remains before the end or before byte 26. The
// white space is consumed (a number read skips it anyway). A failing read is not the
// end: it leaves the pending error for the next record.
inline bool atEndOfData(DataFile& F) {
    // Between records this nearly always stands on the first digit of the next one.
    if (F.pos < F.end && F.block[F.pos] > 32) return false;
    return endOfDataAfterWhiteSpace(F);
}
void closeDataFile(DataFile& F);

// One record: the Loki count, the Livi count, the city, then the skip to the next line.
// A failure is left pending, as the single reads below leave it.
TElem readRecord(DataFile& F);

// Reading primitives (exactly the file format's rules); exposed for tests.
std::int32_t readNumber(DataFile& F);
TVaros readCity(DataFile& F);
void skipLine(DataFile& F);

// Bytes not yet read of a regular file (0 when unknown, as for standard input).
std::uint64_t remainingBytes(const DataFile& F);

// Moves the unread bytes to the front of the block and reads more behind them. False
// when nothing more came: the end of the source, or a failure (pending error 100).
bool readMore(DataFile& F);

// Value of one number token, or false when the token is not a valid number.
bool parseNumberToken(std::string_view token, std::int32_t& value);

} // namespace tally
