// Opening and closing data files, block reads, the pending error and the end-of-data
// test.
#include "tally/datafile.h"

#include <cstring>

#include "console/file_io.h"
#include "tally/reader/format.h"

namespace tally {

namespace {

// Room kept beyond one read, so the unread rest of a token always fits in front of it.
constexpr std::size_t kSpare = kTokenMax + 1;

void setError(DataFile& F, int code) {
    if (F.pendingError == kNoError) F.pendingError = code;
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
    const std::size_t unread = F.end - F.pos;
    if (unread != 0) std::memmove(F.block.get(), F.block.get() + F.pos, unread);
    F.pos = 0;
    F.end = unread;
}

void fail(DataFile& F) {
    F.sourceDone = true;
    F.readFailed = true;
    setError(F, kReadFault);
}

bool readMoreFromFile(DataFile& F) {
    ensureRoom(F, F.readSize);
    std::size_t got = 0;
    switch (console::readFile(F.fd, F.block.get() + F.end, F.readSize, got)) {
    case console::ReadStatus::Data:
        F.end += got;
        return true;
    case console::ReadStatus::End:
        F.sourceDone = true;
        return false;
    case console::ReadStatus::Failed:
        break;
    }
    fail(F);
    return false;
}

bool readMoreFromSource(DataFile& F) {
    F.piece.clear();
    while (F.piece.empty()) {
        switch (F.source->read(F.piece)) {
        case InputSource::Result::Data:
            break;
        case InputSource::Result::End:
            F.sourceDone = true;
            return false;
        case InputSource::Result::Error:
            fail(F);
            return false;
        }
    }
    ensureRoom(F, F.piece.size());
    std::memcpy(F.block.get() + F.end, F.piece.data(), F.piece.size());
    F.end += F.piece.size();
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
    const console::OpenedFile opened = console::openForReading(name);
    if (opened.fd < 0) {
        setError(F, kFileNotFound);
        return;
    }
    F.fd = opened.fd;
    F.isOpen = true;
}

std::uint64_t remainingBytes(const DataFile& F) {
    std::uint64_t inFile = 0;
    if (F.fd < 0 || !console::bytesLeftInFile(F.fd, inFile)) return 0;
    return inFile + (F.end - F.pos);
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
    if (F.fd >= 0) console::closeFile(F.fd);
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
