// Opening and closing data files, block reads, the pending error and the end-of-data
// test.
#include "tally/reader/datafile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sysio/file_io.h"
#include "tally/reader/format.h"

namespace tally {

namespace {

// Room kept beyond one read, so the unread rest of a token always fits in front of it.
constexpr std::size_t kSpare = kTokenMax + 1;

// Records the error, unless one is pending already (the first one counts), with the line
// the next unread byte stands on.
void setError(DataFile& F, int code, int systemError, std::size_t offset) {
    if (F.pendingError != kNoError) return;
    F.pendingError = code;
    F.failure = ReadFailure{};
    F.failure.error = code;
    F.failure.systemError = systemError;
    F.failure.line = lineEndsBefore(F, offset) + 1;
}

// Line ends among n bytes: each CR, and each LF that does not follow a CR (`before` is
// the byte in front of them). The loop is written for the vectorizer: a block is counted
// at many bytes a cycle.
std::uint64_t countLineEnds(const unsigned char* b, std::size_t n, unsigned char before) {
    if (n == 0) return 0;
    std::uint64_t ends = 0;
    // Sums of 32 bits, which vectorize better than 64-bit ones, each over this many bytes
    // at most.
    constexpr std::size_t kBytesPerSum = std::size_t{1} << 30;
    ends += (b[0] == kCarriageReturn) | ((b[0] == kLineFeed) & (before != kCarriageReturn));
    for (std::size_t from = 1; from < n; from += kBytesPerSum) {
        const std::size_t to = std::min(n, from + kBytesPerSum);
        std::uint32_t piece = 0;
        for (std::size_t i = from; i < to; ++i)
            piece +=
                (b[i] == kCarriageReturn) | ((b[i] == kLineFeed) & (b[i - 1] != kCarriageReturn));
        ends += piece;
    }
    return ends;
}

void ensureRoom(DataFile& F, std::size_t wanted) {
    if (F.capacity - F.end >= wanted) return;
    const std::size_t capacity = F.end + wanted;
    auto bigger = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    if (F.end != 0) std::memcpy(bigger.get(), F.block.get(), F.end);
    F.block = std::move(bigger);
    F.capacity = capacity;
}

void compact(DataFile& F) {
    if (F.pos == 0) return;
    F.lineEndsDiscarded += countLineEnds(F.block.get(), F.pos, F.lastDiscarded);
    F.lastDiscarded = F.block[F.pos - 1];
    const std::size_t unread = F.end - F.pos;
    if (unread != 0) std::memmove(F.block.get(), F.block.get() + F.pos, unread);
    F.pos = 0;
    F.end = unread;
}

// The failed read would have put its bytes after all those in the block.
void fail(DataFile& F, int systemError) {
    F.sourceDone = true;
    F.readFailed = true;
    setError(F, kReadFault, systemError, F.end);
}

void blockArrived(DataFile& F, std::size_t bytes) {
    checkUtf8(F.utf8, F.block.get() + F.end, bytes);
    F.end += bytes;
    F.bytesRead += bytes;
    if (F.observer != nullptr) F.observer->blockRead(F);
}

bool readMoreFromFile(DataFile& F) {
    ensureRoom(F, F.readSize);
    std::size_t got = 0;
    const sysio::ReadStatus status =
        F.readsAPart ? sysio::readFileAt(F.fd, F.block.get() + F.end, F.readSize, F.readAt, got)
                     : sysio::readFile(F.fd, F.block.get() + F.end, F.readSize, got);
    switch (status) {
    case sysio::ReadStatus::Data:
        F.readAt += got;
        blockArrived(F, got);
        if (got < F.readSize && F.sizeAtOpen != 0 && F.partStart + F.bytesRead >= F.sizeAtOpen) {
            F.sourceDone = true;
            endUtf8Check(F.utf8);
        }
        return true;
    case sysio::ReadStatus::End:
        F.sourceDone = true;
        endUtf8Check(F.utf8);
        return false;
    case sysio::ReadStatus::Failed:
        break;
    }
    fail(F, errno);
    return false;
}

bool readMoreFromSource(DataFile& F) {
    F.piece.clear();
    while (F.piece.empty()) {
        switch (F.source->read(F.piece)) {
        case sysio::ReadStatus::Data:
            break;
        case sysio::ReadStatus::End:
            F.sourceDone = true;
            endUtf8Check(F.utf8);
            return false;
        case sysio::ReadStatus::Failed:
            fail(F, F.source->failureReason());
            return false;
        }
    }
    ensureRoom(F, F.piece.size());
    std::memcpy(F.block.get() + F.end, F.piece.data(), F.piece.size());
    blockArrived(F, F.piece.size());
    // A source that has given all it holds (a file read whole elsewhere, standard input at
    // the end of a regular file) is at its end, as a named file is at its size.
    if (F.source->allGiven()) {
        F.sourceDone = true;
        endUtf8Check(F.utf8);
    }
    return true;
}

void resetReading(DataFile& F, std::size_t readSize) {
    F.fd = -1;
    F.source = nullptr;
    F.isOpen = false;
    F.sourceDone = false;
    F.readFailed = false;
    F.pendingError = kNoError;
    F.pos = 0;
    F.end = 0;
    F.failure = ReadFailure{};
    F.lineEndsDiscarded = 0;
    F.lastDiscarded = 0;
    F.bytesRead = 0;
    F.recordsRead = 0;
    F.sizeAtOpen = 0;
    F.readsAPart = false;
    F.partStart = 0;
    F.readAt = 0;
    F.utf8 = Utf8Check{};
    F.readSize = readSize == 0 ? 1 : readSize;
    if (F.capacity < F.readSize + kSpare) {
        F.block = std::make_unique_for_overwrite<unsigned char[]>(F.readSize + kSpare);
        F.capacity = F.readSize + kSpare;
    }
}

} // namespace

void openDataFile(DataFile& F, std::string_view name, InputSource& standardInput) {
    openDataFile(F, name, standardInput, kBlockSize);
}

void openDataFile(DataFile& F, std::string_view name, InputSource& standardInput,
                  std::size_t readSize) {
    closeDataFile(F);
    resetReading(F, readSize);
    if (name.empty()) {
        F.isOpen = true;
        F.source = &standardInput;
        return;
    }
    const sysio::OpenedFile opened = sysio::openForReading(name);
    if (opened.fd < 0) {
        setError(F, kFileNotFound, opened.error, 0);
        return;
    }
    F.fd = opened.fd;
    F.sizeAtOpen = opened.size;
    F.isOpen = true;
}

void openDataFilePart(DataFile& F, int fd, std::uint64_t from, std::uint64_t size) {
    closeDataFile(F);
    resetReading(F, kBlockSize);
    F.fd = fd;
    F.sizeAtOpen = size;
    F.readsAPart = true;
    F.partStart = from;
    F.readAt = from;
    F.isOpen = true;
}

void readInParts(DataFile& F, std::uint64_t records, NameEncoding encoding) {
    F.pos = F.end = 0;
    F.sourceDone = true;
    F.bytesRead = F.sizeAtOpen;
    F.recordsRead = records;
    F.utf8.valid = encoding == NameEncoding::Utf8;
    F.utf8.ended = true;
}

bool allBytesRead(const DataFile& F) {
    return F.isOpen && !F.readFailed &&
           (F.sourceDone || (F.source != nullptr && F.source->allGiven()));
}

std::uint64_t lineEndsBefore(const DataFile& F, std::size_t offset) {
    return F.lineEndsDiscarded + countLineEnds(F.block.get(), offset, F.lastDiscarded);
}

std::uint64_t currentLine(const DataFile& F) {
    const std::uint64_t ends = lineEndsBefore(F, F.pos);
    const unsigned char last = F.pos != 0 ? F.block[F.pos - 1] : F.lastDiscarded;
    // A line end consumed last ends the line the record stood on.
    return last == kLineFeed || last == kCarriageReturn ? ends : ends + 1;
}

void setInvalidNumber(DataFile& F, std::string_view token) {
    const auto at = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(token.data()) -
                                             F.block.get());
    setError(F, kInvalidNumber, 0, at);
    F.failure.tokenLength = std::min(token.size(), kTokenMax);
    F.failure.tokenEncoding = namesEncoding(F);
    std::memcpy(F.failure.token, token.data(), F.failure.tokenLength);
}

bool readMore(DataFile& F) {
    if (F.sourceDone || !F.isOpen) return false;
    compact(F);
    return F.source != nullptr ? readMoreFromSource(F) : readMoreFromFile(F);
}

bool skipWhiteSpace(DataFile& F) {
    for (;;) {
        const unsigned char* const b = F.block.get();
        std::size_t i = F.pos;
        while (i < F.end && isWhiteSpace(b[i])) ++i;
        F.pos = i;
        if (i < F.end) return true;
        if (!readMore(F)) return false;
    }
}

int fetchError(DataFile& F) {
    const int code = F.pendingError;
    F.pendingError = kNoError;
    return code;
}

bool atEndOfData(DataFile& F) {
    if (skipWhiteSpace(F)) return F.block[F.pos] == kEndOfDataMark;
    return !F.readFailed;
}

void closeDataFile(DataFile& F) {
    if (F.fd >= 0 && !F.readsAPart) sysio::closeFile(F.fd);
    // The reader never consumes the mark, so it stands at F.pos when the data ended there.
    if (F.source != nullptr && F.pos < F.end && F.block[F.pos] == kEndOfDataMark) {
        const char* const after = reinterpret_cast<const char*>(F.block.get()) + F.pos + 1;
        F.source->giveBack(std::string_view(after, F.end - F.pos - 1));
    }
    F.fd = -1;
    F.source = nullptr;
    F.isOpen = false;
    F.sourceDone = true;
    F.pos = 0;
    F.end = 0;
}

} // namespace tally
