// Batch mode's files read ahead on other threads while the merge takes them one by one,
// in the order they are named: opening and reading many short files is mostly system
// calls, which then cost the merge nothing.
//
// Only regular files of moderate size are read ahead, whole; anything else (standard
// input, a pipe, a device, a large file, a name that does not open) is left to the merge,
// which opens and reads it in its turn as it always has. A file read ahead reads as it
// would from the system: the same bytes, and a failed read after the same bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tally/datafile.h"

namespace tally {

class ReadAhead {
  public:
    // The largest file read ahead, and how far the threads may get ahead of the merge;
    // once there, they go on when the merge has taken half of it.
    static constexpr std::uint64_t kLargestFile = 1 << 20;
    static constexpr std::size_t kFilesAhead = 512;
    static constexpr std::size_t kBytesAhead = 16 << 20;

    // Starts `threads` threads (fewer when the system gives fewer; none reads nothing
    // ahead) over the named files, none when no file is one to read ahead; "-" and empty
    // names are never read ahead. Throws std::bad_alloc, with no thread started, when
    // there is no memory to keep track of the files.
    ReadAhead(const std::vector<std::string>& files, unsigned threads);
    // Stops the threads; what they read and the merge did not take is dropped.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Opens file i (taken in order, each once) into F as the data file its name opens,
    // waiting for it to be read; false, with F untouched, when it is left to the caller.
    // F reads from this object: it is closed before the next file is opened.
    bool open(std::size_t i, DataFile& F);
    // The threads started.
    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

    // A file read ahead, or what is left of it for the merge.
    struct File {
        enum class State : std::uint8_t { Waiting, Read, LeftToMerge };
        State state = State::Waiting;
        std::string bytes;
        int readError = 0; // the errno of a read that failed after `bytes`, or 0
    };

  private:
    // The bytes of the file the merge reads, as a data file's source.
    class Bytes : public InputSource {
      public:
        void take(File& file);
        Result read(std::string& chunk) override;
        void giveBack(std::string_view) override {} // the rest of a named file is never read
        int failureReason() const override { return readError_; }
        bool allGiven() const override { return given_ && readError_ == 0; }

      private:
        std::string bytes_;
        int readError_ = 0;
        bool given_ = false;
    };

    void work();
    // The merge may have passed files that are never read ahead (empty names) and be
    // ahead of the threads: then they are not ahead at all.
    bool farAhead(std::size_t files, std::size_t bytes) const {
        return (next_ > taken_ && next_ - taken_ >= files) || bytesAhead_ >= bytes;
    }

    const std::vector<std::string>& names_;
    std::vector<File> files_;
    std::mutex mutex_;
    std::condition_variable ready_; // a file the merge waits for is read
    std::condition_variable room_;  // the threads may go on
    std::size_t next_ = 0;          // the next file a thread reads
    std::size_t taken_ = 0;         // files the merge is done with
    std::size_t bytesAhead_ = 0;    // of the files read and not taken
    bool paused_ = false;           // the threads wait for room
    bool mergeWaits_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    Bytes current_;
};

// Threads worth reading ahead with on this machine: none on a single core.
unsigned readAheadThreads();

} // namespace tally
