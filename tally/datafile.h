// Data files as the dialogue and the merge use them: open by the typed name, the
// pending error, the end-of-data test, one record, close. How the bytes are read and
// what they mean is the reader's own (tally/reader/format.h).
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

// Standard input read as a data file (an empty name). Its bytes belong to whoever owns
// standard input, so the opener passes them in piece by piece.
class InputSource {
  public:
    enum class Result { Data, End, Error };
    // Appends the next piece of input to `chunk`, or tells the end of the input or a
    // failure of the system's read.
    virtual Result read(std::string& chunk) = 0;
    // Takes back bytes that were read but lie past the end of the data (after byte 26),
    // so that they are the next ones standard input gives, whoever reads it.
    virtual void giveBack(std::string_view unread) = 0;

  protected:
    ~InputSource() = default;
};

// An open data file: a plain record whose fields are the reader's own.
struct DataFile {
    int fd = -1;                   // -1 while closed, and for standard input
    InputSource* source = nullptr; // standard input, when it is the data file
    bool isOpen = false;
    bool sourceDone = false; // nothing more to read from the file or the source
    bool readFailed = false; // the read failed; never taken for the end of data
    int pendingError = kNoError;

    // Bytes read but not consumed are block[pos, end). A refill moves them to the front
    // first, so a token cut by a block boundary is whole again after it.
    std::unique_ptr<unsigned char[]> block;
    std::size_t capacity = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
    std::size_t readSize = 0; // bytes asked for by one read
    std::string piece;        // standard input arrives here first
};

// Opens the named file read-only (an existing file only; a folder counts as missing).
// Both '/' and '\' separate folders, on every system (console/file_io.h). An empty name
// opens standard input, whose bytes come from `standardInput`. A failure is recorded as
// the pending error, never a stop.
void openDataFile(DataFile& F, std::string_view name, InputSource& standardInput);
// Returns the pending error code and clears it.
int fetchError(DataFile& F);
// True when nothing but white space remains before the end or before byte 26. The
// white space is consumed (a number read skips it anyway). A failing read is not the
// end: it leaves the pending error for the next record.
bool atEndOfData(DataFile& F);
// One record: the Loki count, the Livi count, the city, then the skip to the next line.
// A failure is left pending; the rest of the record then reads as 0, 0 and no city.
TElem readRecord(DataFile& F);
// Bytes not yet read of a regular file (0 when unknown, as for standard input).
std::uint64_t remainingBytes(const DataFile& F);
// When standard input's data ended at byte 26, what was read after the mark goes back to
// the source: the data ends at the mark, whatever the sizes of the pieces.
void closeDataFile(DataFile& F);

} // namespace tally
