// Batch mode's files read ahead on other threads while the merge takes them one by one,
// in the order they are named: opening and reading many short files is mostly system
// calls, which then cost the merge nothing.
//
// Only regular files of moderate size are read ahead, whole; anything else (standard
// input, a pipe, a device, a large file, a file whose size reads 0, a name that does not
// open) is left to the merge, which opens and reads it in its turn as it always has. A
// file read ahead reads as it would from the system: the same bytes, and a failed read
// after the same bytes. Nothing the threads do changes what the merge finds: a thread
// that cannot open or read a file (no descriptor, no memory) leaves it to the merge, the
// merge stops the threads when it finds no descriptor for a file of its own
// (stopThreads), and the threads end as soon as every file is taken.
//
// Who holds what. The threads and the merge share `files_`, `next_`, `taken_`,
// `bytesAhead_`, `paused_`, `waitingFor_` and `stopping_`, and touch them only under
// `mutex_`; a thread holds it only to take the next file and to hand back what it read,
// and opens and reads with it free. `names_`, a copy of the caller's, is the threads' to
// read without it: it is set before they start and freed once they are joined. `threads_`,
// `started_` and `current_` are the merge's alone.
//
// What is ahead: the files from `taken_` (the merge's place) to `next_` (the next file a
// thread takes), and `bytesAhead_`, the bytes of those among them that are read. When the
// merge opens file i it first passes the files before it, which it is done with whether
// it opened them or not: their bytes are dropped, `taken_` becomes i and `next_` at least
// i (no thread reads a file the merge has passed), so `next_ >= taken_` always holds; a
// thread that hands back a file the merge has passed drops it.
//
// Pause and resume. A thread about to take a file sets `paused_` when kFilesAhead files
// or kBytesAhead bytes are ahead, and waits while it is set. Only the merge clears it, in
// one place: in `open`, once it has passed the files before the one it opens and less
// than half of each limit is ahead. The merge never waits for ever on a file: either a
// thread has taken it, and hands it back before it looks at `paused_` again, or no thread
// has, and then nothing is ahead once the merge has passed to it (`next_ == taken_`, no
// bytes), so the merge clears `paused_` before it waits, and no thread sets it again
// before one has taken that file.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sysio/worker_thread.h"
#include "tally/reader/datafile.h"

namespace tally {

class ReadAhead {
  public:
    // The largest file read ahead, and how far the threads may get ahead of the merge;
    // once there, they go on when less than half of it is ahead.
    static constexpr std::uint64_t kLargestFile = 1 << 20;
    static constexpr std::size_t kFilesAhead = 512;
    static constexpr std::size_t kBytesAhead = 16 << 20;
    static constexpr unsigned kMostThreads = 2;

    // Starts `threads` threads (at most kMostThreads; fewer when the system gives fewer;
    // none reads nothing ahead) over a copy of the named files' names, none when no file
    // is one to read ahead; "-" and empty names are never read ahead. Throws
    // std::bad_alloc, with no thread started, when there is no memory to keep track of
    // the files.
    ReadAhead(const std::vector<std::string>& files, unsigned threads);
    // Stops the threads; what they read and the merge did not take is dropped.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Opens file i (taken in order, each once; those passed over are done with) into F as
    // the data file its name opens, waiting for it to be read; false, with F untouched,
    // when it is left to the caller.
    // F reads from this object: it is closed before the next file is opened.
    bool open(std::size_t i, DataFile& F);
    // Ends the threads once each has finished the file it reads (whose descriptor it then
    // no longer holds); files read by then are still opened by `open`, every other one is
    // left to the caller. Whether any thread was still there to end (one that may have
    // held a descriptor the caller lacked).
    bool stopThreads();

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
        sysio::ReadStatus read(std::string& chunk) override;
        void giveBack(std::string_view) override {} // the rest of a named file is never read
        int failureReason() const override { return readError_; }
        bool allGiven() const override { return given_ && readError_ == 0; }

      private:
        std::string bytes_;
        int readError_ = 0;
        bool given_ = false;
    };

    static void workOn(void* self) { static_cast<ReadAhead*>(self)->work(); }
    void work();
    void joinThreads();
    // The merge's side of the rules above, under the mutex: it is done with the files
    // before i, and the threads go on if there is room.
    void passTo(std::size_t i);
    bool farAhead(std::size_t files, std::size_t bytes) const {
        return next_ - taken_ >= files || bytesAhead_ >= bytes;
    }
    static constexpr std::size_t kNotWaiting = std::numeric_limits<std::size_t>::max();

    // The caller's names, copied into one piece: name i ends at ends[i], where the one
    // after it starts.
    struct Names {
        std::string bytes;
        std::vector<std::size_t> ends;
        std::string_view operator[](std::size_t i) const {
            const std::size_t start = i == 0 ? 0 : ends[i - 1];
            return std::string_view(bytes).substr(start, ends[i] - start);
        }
    };
    static Names copyOf(const std::vector<std::string>& names);

    Names names_;
    std::mutex mutex_;
    std::vector<File> files_;
    std::size_t next_ = 0;                 // the next file a thread takes
    std::size_t taken_ = 0;                // files the merge is done with
    std::size_t bytesAhead_ = 0;           // of the files read from taken_ to next_
    bool paused_ = false;                  // the threads wait for room
    std::size_t waitingFor_ = kNotWaiting; // the file the merge waits for, to wake it
    bool stopping_ = false;
    std::condition_variable ready_; // a file the merge waits for is read
    std::condition_variable room_;  // the threads may go on
    std::array<sysio::WorkerThread, kMostThreads> threads_;
    unsigned started_ = 0; // of threads_, from the first; 0 once they are joined
    Bytes current_;
};

// Threads worth reading ahead with: none with a single processor allowed, else one less
// than the processors allowed, at most ReadAhead::kMostThreads. The tests' variable
// TALLY_READ_AHEAD_THREADS (0, 1 or 2) sets the number instead (CONTRIBUTING.md); by
// design the number changes nothing but the time a run takes.
unsigned readAheadThreads();

} // namespace tally
