#include "tally/read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "console/file_io.h"
#include "tally/batch.h"
#include "tally/reader/format.h"

namespace tally {

namespace {

using File = ReadAhead::File;

// After the first read, which asks for one byte more than the file held at its open.
constexpr std::size_t kPiece = 64 * 1024;

// The whole file as the reader would read it: a short read that reaches the size the file
// had is its end, as there. Left to the merge when it is no regular file of moderate size,
// or when there is no memory for its name or its bytes (nothing may leave the thread: that
// would end the program).
File readWhole(const std::string& name) {
    File file;
    file.state = File::State::LeftToMerge;
    console::OpenedFile opened;
    try {
        opened = console::openRegularFile(name, ReadAhead::kLargestFile); // the name is copied
    } catch (const std::bad_alloc&) {
        return file;
    }
    if (opened.fd < 0) return file;
    try {
        std::size_t have = 0;
        std::size_t want = static_cast<std::size_t>(opened.size) + 1; // a file that grew shows
        for (;;) {
            file.bytes.resize(have + want);
            std::size_t got = 0;
            const console::ReadStatus status =
                console::readFile(opened.fd, file.bytes.data() + have, want, got);
            if (status == console::ReadStatus::Failed) {
                file.readError = errno != 0 ? errno : EIO;
                break;
            }
            if (status == console::ReadStatus::End) break;
            have += got;
            if (got < want && opened.size != 0 && have >= opened.size) break;
            want = kPiece;
        }
        file.bytes.resize(have);
        file.state = File::State::Read;
    } catch (const std::bad_alloc&) {
        file = File{};
        file.state = File::State::LeftToMerge;
    }
    console::closeFile(opened.fd);
    return file;
}

// Whether a named file is one the threads would read. Without one no thread is started:
// threads cost a process in the system's handling of its memory even while they sleep
// (10,000,000 records in 4 large files took 1 s more system time with two idle threads).
bool anyFileToReadAhead(const std::vector<std::string>& files) {
    for (const std::string& name : files) {
        if (name.empty() || name == kStandardInputName) continue;
        const console::OpenedFile opened = console::openRegularFile(name, ReadAhead::kLargestFile);
        if (opened.fd < 0) continue;
        console::closeFile(opened.fd);
        return true;
    }
    return false;
}

} // namespace

ReadAhead::ReadAhead(const std::vector<std::string>& files, unsigned threads)
    : names_(files), files_(files.size()) {
    if (threads != 0 && !anyFileToReadAhead(files)) return;
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break; // as many as the system gives
        } catch (const std::bad_alloc&) {
            break; // the threads started go on: thrown from here, they would end the program
        }
    }
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ReadAhead::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Never while the merge waits for a file: it may be one no thread has taken yet.
        if (!stopping_ && !mergeWaits_ && next_ < files_.size() &&
            farAhead(kFilesAhead, kBytesAhead))
            paused_ = true;
        room_.wait(lock, [&] { return stopping_ || !paused_; });
        if (stopping_ || next_ == files_.size()) return;
        const std::size_t i = next_++;
        lock.unlock();
        File file;
        const std::string& name = names_[i];
        if (name.empty() || name == kStandardInputName) {
            file.state = File::State::LeftToMerge;
        } else {
            file = readWhole(name);
        }
        lock.lock();
        bytesAhead_ += file.bytes.size();
        files_[i] = std::move(file);
        if (mergeWaits_) ready_.notify_one();
    }
}

bool ReadAhead::open(std::size_t i, DataFile& F) {
    if (threads_.empty()) return false;
    File file;
    bool goOn = false;
    {
        std::unique_lock lock(mutex_);
        // The files before i are done with, whether the merge took them or not.
        taken_ = std::max(taken_, i);
        if (files_[i].state == File::State::Waiting) {
            if (paused_) {
                paused_ = false;
                room_.notify_all();
            }
            mergeWaits_ = true;
            ready_.wait(lock, [&] { return files_[i].state != File::State::Waiting; });
            mergeWaits_ = false;
        }
        file = std::move(files_[i]);
        files_[i] = File{};
        files_[i].state = File::State::LeftToMerge;
        bytesAhead_ -= file.bytes.size();
        taken_ = i + 1;
        if (paused_ && !farAhead(kFilesAhead / 2, kBytesAhead / 2)) {
            paused_ = false;
            goOn = true;
        }
    }
    if (goOn) room_.notify_all();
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

InputSource::Result ReadAhead::Bytes::read(std::string& chunk) {
    if (!given_) {
        given_ = true;
        if (!bytes_.empty()) {
            if (chunk.empty()) {
                chunk.swap(bytes_);
            } else {
                chunk += bytes_;
            }
            bytes_.clear();
            return Result::Data;
        }
    }
    return readError_ != 0 ? Result::Error : Result::End;
}

unsigned readAheadThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(cores - 1, 2u);
}

} // namespace tally
