#include "tally/read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <utility>

#include "sysio/file_io.h"

namespace tally {

namespace {

using File = ReadAhead::File;

// After the first read, which asks for one byte more than the file held at its look.
constexpr std::size_t kPiece = 64 * 1024;

// The whole file as the reader would read it: a short read that reaches the size the file
// had is its end, as there. Left to the merge when it is no regular file of moderate size
// (a read that finds nothing where the look saw bytes, or would wait, or more bytes than
// the limit: something else was put in the name's place), or when there is no descriptor
// or memory for it (nothing may leave the thread: that would end the program).
File readWhole(std::string_view name) {
    File file;
    file.state = File::State::LeftToMerge;
    sysio::OpenedFile opened;
    try {
        opened = sysio::openRegularFile(name, ReadAhead::kLargestFile); // the name is copied
    } catch (const std::bad_alloc&) {
        return file;
    }
    if (opened.fd < 0) return file;
    try {
        bool whole = false;
        std::size_t have = 0;
        std::size_t want = static_cast<std::size_t>(opened.size) + 1; // a file that grew shows
        while (have <= ReadAhead::kLargestFile) {
            file.bytes.resize(have + want);
            std::size_t got = 0;
            const sysio::ReadStatus status = sysio::readFile(opened.fd, file.bytes.data() + have,
                                                             want, got, sysio::WhenEmpty::Return);
            if (status == sysio::ReadStatus::Failed) {
                file.readError = errno != 0 ? errno : EIO;
                whole = true;
                break;
            }
            if (status == sysio::ReadStatus::End) {
                whole = have >= opened.size;
                break;
            }
            if (got == 0) break; // it would wait
            have += got;
            if (got < want && have >= opened.size) {
                whole = true;
                break;
            }
            want = kPiece;
        }
        if (whole) {
            file.bytes.resize(have);
            file.state = File::State::Read;
        } else {
            file = File{};
            file.state = File::State::LeftToMerge;
        }
    } catch (const std::bad_alloc&) {
        file = File{};
        file.state = File::State::LeftToMerge;
    }
    sysio::closeFile(opened.fd);
    return file;
}

// Whether a named file is one the threads would read. Without one no thread is started:
// threads cost a process in the system's handling of its memory even while they sleep.
bool anyFileToReadAhead(const std::vector<std::string>& files) {
    for (const std::string& name : files) {
        if (name.empty() || name == kStandardInputName) continue;
        const sysio::OpenedFile opened = sysio::openRegularFile(name, ReadAhead::kLargestFile);
        if (opened.fd < 0) continue;
        sysio::closeFile(opened.fd);
        return true;
    }
    return false;
}

} // namespace

ReadAhead::ReadAhead(const std::vector<std::string>& files, unsigned threads)
    : files_(files.size()) {
    threads = std::min(threads, kMostThreads);
    if (threads == 0 || !anyFileToReadAhead(files)) return;
    names_ = copyOf(files);
    for (unsigned k = 0; k < threads && threads_[k].start(&ReadAhead::workOn, this); ++k)
        ++started_; // as many as the system gives
}

ReadAhead::Names ReadAhead::copyOf(const std::vector<std::string>& names) {
    Names copy;
    std::size_t bytes = 0;
    for (const std::string& name : names) bytes += name.size();
    copy.bytes.reserve(bytes);
    copy.ends.reserve(names.size());
    for (const std::string& name : names) {
        copy.bytes += name;
        copy.ends.push_back(copy.bytes.size());
    }
    return copy;
}

ReadAhead::~ReadAhead() {
    stopThreads();
}

bool ReadAhead::stopThreads() {
    const bool running = started_ != 0;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    joinThreads();
    return running;
}

void ReadAhead::joinThreads() {
    for (unsigned k = 0; k < started_; ++k) threads_[k].join();
    started_ = 0;
    names_ = {};
}

void ReadAhead::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (next_ < files_.size() && farAhead(kFilesAhead, kBytesAhead)) paused_ = true;
        room_.wait(lock, [&] { return stopping_ || !paused_; });
        if (stopping_ || next_ == files_.size()) return;
        const std::size_t i = next_++;
        lock.unlock();
        File file;
        const std::string_view name = names_[i];
        if (name.empty() || name == kStandardInputName) {
            file.state = File::State::LeftToMerge;
        } else {
            file = readWhole(name);
        }
        lock.lock();
        if (i < taken_) continue; // the merge has passed it
        bytesAhead_ += file.bytes.size();
        files_[i] = std::move(file);
        if (waitingFor_ == i) ready_.notify_one();
    }
}

void ReadAhead::passTo(std::size_t i) {
    for (; taken_ < i; ++taken_) {
        bytesAhead_ -= files_[taken_].bytes.size();
        files_[taken_] = File{};
    }
    next_ = std::max(next_, i);
    if (paused_ && !farAhead(kFilesAhead / 2, kBytesAhead / 2)) {
        paused_ = false;
        room_.notify_all();
    }
}

bool ReadAhead::open(std::size_t i, DataFile& F) {
    File file;
    bool allTaken = false;
    {
        std::unique_lock lock(mutex_);
        // No thread reads it: none was started, or they were stopped before they took it.
        if (started_ == 0 && files_[i].state == File::State::Waiting) return false;
        passTo(i);
        if (files_[i].state == File::State::Waiting) {
            waitingFor_ = i;
            ready_.wait(lock, [&] { return files_[i].state != File::State::Waiting; });
            waitingFor_ = kNotWaiting;
        }
        file = std::exchange(files_[i], File{});
        bytesAhead_ -= file.bytes.size();
        taken_ = i + 1;
        allTaken = started_ != 0 && next_ == files_.size();
    }
    // Nothing is left for the threads: once they have read the files they hold (short
    // ones), their stacks go, before a long merge of a file read in its turn.
    if (allTaken) joinThreads();
    if (file.state != File::State::Read) return false;
    // The bytes come in as standard input's would, from the source, in one piece: a block
    // of their size takes them.
    const std::size_t size = file.bytes.size();
    current_.take(file);
    openDataFile(F, "", current_, size);
    return true;
}

void ReadAhead::Bytes::take(File& file) {
    bytes_ = std::move(file.bytes);
    readError_ = file.readError;
    given_ = false;
}

sysio::ReadStatus ReadAhead::Bytes::read(std::string& chunk) {
    if (!given_) {
        given_ = true;
        if (!bytes_.empty()) {
            if (chunk.empty()) {
                chunk.swap(bytes_);
            } else {
                chunk += bytes_;
            }
            bytes_.clear();
            return sysio::ReadStatus::Data;
        }
    }
    return readError_ != 0 ? sysio::ReadStatus::Failed : sysio::ReadStatus::End;
}

unsigned readAheadThreads() {
    // For the tests: the number that a machine would choose, on any machine.
    if (const char* forced = std::getenv("TALLY_READ_AHEAD_THREADS")) {
        if (forced[0] >= '0' && forced[0] <= '0' + static_cast<int>(ReadAhead::kMostThreads) &&
            forced[1] == '\0')
            return static_cast<unsigned>(forced[0] - '0');
    }
    const unsigned allowed = sysio::allowedProcessors();
    return allowed <= 1 ? 0 : std::min(allowed - 1, ReadAhead::kMostThreads);
}

} // namespace tally
