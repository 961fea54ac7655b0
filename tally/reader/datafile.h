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
#include "sysio/file_io.h"

namespace tally {

// Pending error codes.
inline constexpr int kNoError = 0;
inline constexpr int kFileNotFound = 2; // missing, a folder, or not openable
inline constexpr int kReadFault = 100;  // the system's read failed
inline constexpr int kInvalidNumber = 106;

// Longest number token; longer runs of bytes above 32 are split into several tokens.
inline constexpr std::size_t kTokenMax = 255;

// Standard input read as a data file (an empty name). Its bytes belong to whoever owns
// standard input, so the opener passes them in piece by piece.
class InputSource {
  public:
    // Appends the next piece of input to `chunk` (Data), or tells the end of the input
    // (End) or a failure of the system's read (Failed).
    virtual sysio::ReadStatus read(std::string& chunk) = 0;
    // Takes back bytes that were read but lie past the end of the data (after byte 26),
    // so that they are the next ones standard input gives, whoever reads it.
    virtual void giveBack(std::string_view unread) = 0;
    // The system's errno for the last Failed, or 0 when it is not known.
    virtual int failureReason() const { return 0; }
    // Whether the pieces given so far are all the input holds (a file read whole
    // elsewhere, a regular file read to its size); false when that is not known. Once it
    // is true the reader asks for nothing more.
    virtual bool allGiven() const { return false; }

  protected:
    ~InputSource() = default;
};

// Where and why a data file failed, for a message that says so. Recorded with the pending
// error and kept, after the error is fetched, until the file is opened again or its next
// failure is recorded.
struct ReadFailure {
    int error = kNoError;
    int systemError = 0;    // the errno of a failed open or read; 0 when not known
    std::uint64_t line = 0; // 1-based: the line of the invalid number or the failed read
    std::size_t tokenLength = 0;
    char token[kTokenMax] = {};                      // the invalid number as it stands in the file
    NameEncoding tokenEncoding = NameEncoding::Utf8; // the file's, as far as it was read
};

struct DataFile;

// Told of every block read into a data file, on the thread that reads it: a place to
// look at the clock now and then without a cost per record.
class BlockObserver {
  public:
    virtual void blockRead(const DataFile& F) = 0;

  protected:
    ~BlockObserver() = default;
};

// What the bytes of a data file read so far say of its encoding: whether they are valid
// UTF-8 by the console's rule (the shortest form only, no surrogates, nothing past
// U+10FFFF) up to the end of the data. A sequence cut by the end of a block is judged
// whole when the next block comes. Nothing after the end-of-data mark counts.
struct Utf8Check {
    bool valid = true;       // no byte so far breaks the rule
    bool ended = false;      // the end of the data is reached: nothing more counts
    std::uint8_t needed = 0; // continuation bytes still due for the sequence begun last
    std::uint8_t low = 0x80; // the range the next of them must lie in
    std::uint8_t high = 0xBF;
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
    // A regular file's size at its open (0 when unknown): a short read that reaches it is
    // the end, so the read that would give nothing is not made.
    std::uint64_t sizeAtOpen = 0;
    // A part of a file (openDataFilePart): its bytes from the file's byte partStart on,
    // read at readAt without moving the descriptor's position; the descriptor is not
    // this file's to close.
    bool readsAPart = false;
    std::uint64_t partStart = 0;
    std::uint64_t readAt = 0;
    std::string piece; // standard input arrives here first

    ReadFailure failure;
    // Line ends among the bytes already moved out of the block, and the last of those bytes
    // (a CR there and an LF at the block's start are one line end). Counted as a block is
    // discarded, never per record.
    std::uint64_t lineEndsDiscarded = 0;
    unsigned char lastDiscarded = 0;
    std::uint64_t bytesRead = 0;       // since the open
    std::uint64_t recordsRead = 0;     // by readRecord since the open
    BlockObserver* observer = nullptr; // kept across opens; may be null
    Utf8Check utf8;                    // of the bytes read since the open
};

// Opens the named file read-only (an existing file only; a folder counts as missing).
// The name is the file's as given (on Windows '/' and '\' both separate folders:
// sysio/file_io.h; the dialogue takes a typed '\' as '/' itself). An empty name
// opens standard input, whose bytes come from `standardInput`. A failure is recorded as
// the pending error, never a stop.
void openDataFile(DataFile& F, std::string_view name, InputSource& standardInput);
// The same with the size of one read: a file's whole size reads it in one (the
// read-ahead), and tests put the block boundaries anywhere.
void openDataFile(DataFile& F, std::string_view name, InputSource& standardInput,
                  std::size_t readSize);
// The name that stands for standard input among the names of files (a command line, a
// list of names), given to openDataFile as the empty name.
inline constexpr std::string_view kStandardInputName = "-";
// The byte that ends the data, wherever it stands: the bytes after it are never taken as
// data (read with it in one block, standard input's go back, closeDataFile).
inline constexpr unsigned char kEndOfDataMark = 26;
// Returns the pending error code and clears it.
int fetchError(DataFile& F);
// True when nothing but white space remains before the end or before byte 26. The
// white space is consumed (a number read skips it anyway). A failing read is not the
// end: it leaves the pending error for the next record.
bool atEndOfData(DataFile& F);
// One record: the Loki count, the Livi count, the city, then the skip to the next line.
// A failure is left pending; the rest of the record then reads as 0, 0 and no city. The
// city's encoding is the file's as far as it is known when the record has been read
// (namesEncoding).
TElem readRecord(DataFile& F);
// The same into E, every field of it.
void readRecord(DataFile& F, TElem& E);
// The encoding of the file's names as far as the bytes read so far tell: UTF-8 while they
// are valid UTF-8, code page 852 from the first byte that is not. Final once the end of
// the data is reached (atEndOfData gave true); until then a later byte can still make a
// file that is valid so far code page 852, never the other way round.
NameEncoding namesEncoding(const DataFile& F);
// The line of the last byte a record or a field consumed (1 before any): where a record
// just read stands. Line ends are LF, CR and CR LF, as the reader takes them.
std::uint64_t currentLine(const DataFile& F);
// The open regular file's bytes from byte `from` to its end (of `size` bytes, as it was
// when it was opened), as a data file of their own, for reading a part of a file on a
// thread of its own: fd is read at offsets only, and not closed by closeDataFile. Its
// lines count from `from`.
void openDataFilePart(DataFile& F, int fd, std::uint64_t from, std::uint64_t size);
// The file's byte just after the last one consumed (a part's counted from the file's
// start).
inline std::uint64_t consumedTo(const DataFile& F) {
    return F.partStart + F.bytesRead - (F.end - F.pos);
}
// F, read in parts elsewhere, as read to its end: its `records` records, the encoding of
// its names `encoding`.
void readInParts(DataFile& F, std::uint64_t records, NameEncoding encoding);
// Whether everything the file holds has been read: what is left of it is in memory (a
// short file after its first read, say).
bool allBytesRead(const DataFile& F);
// Bytes read and not yet consumed: of a file read whole, all that is left of it.
inline std::size_t bytesInHand(const DataFile& F) {
    return F.end - F.pos;
}
// When standard input's data ended at byte 26, what was read after the mark goes back to
// the source: the data ends at the mark, whatever the sizes of the pieces.
void closeDataFile(DataFile& F);

} // namespace tally
