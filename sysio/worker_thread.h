// Threads for work that needs little stack, and the processors the process may run on.
// std::thread gives every thread the system's default stack (8 MiB of address space on
// Linux, kept for later threads after the join), which a limit of the address space
// counts; here a thread has a small stack of its own, given back when it is joined.
#pragma once

#include <cstddef>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace sysio {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif
#else
inline constexpr bool kThreadSanitized = false;
#endif

class WorkerThread {
  public:
    // Far more than reading a file whole takes, under AddressSanitizer too. The stack
    // holds the thread's static thread-local storage as well, which ThreadSanitizer makes
    // about 900 KiB.
    static constexpr std::size_t kStackBytes = kThreadSanitized ? 4 << 20 : 256 * 1024;

    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread() { join(); }

    // Runs work(context) on a new thread; false, with nothing started, when the system
    // gives no thread (no memory, no more threads). work must not throw.
    bool start(void (*work)(void*), void* context);
    // Waits for the thread's end; nothing when none runs.
    void join();
    bool started() const { return started_; }

  private:
    static void run(WorkerThread& self) { self.work_(self.context_); }
#ifdef _WIN32
    static unsigned __stdcall entry(void* self);
    void* handle_ = nullptr;
#else
    static void* entry(void* self);
    pthread_t thread_{};
    void* stack_ = nullptr; // with its guard page below
#endif
    void (*work_)(void*) = nullptr;
    void* context_ = nullptr;
    bool started_ = false;
};

// The processors this process may run on (its affinity, as `taskset` sets it), at least 1.
unsigned allowedProcessors();

// Threads besides the caller's that work may be spread over: one less than the allowed
// processors, and none under a limit of the process's memory, where what the threads take
// would change which record a shortage stops at. None on Windows, where a read at an
// offset moves the file's position (file_io.h), so that a file cannot be read in parts.
unsigned helperThreads();

} // namespace sysio
