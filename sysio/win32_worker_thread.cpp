/*
 * Runs one function on a thread made by the C runtime, and counts the processors open to the
 * process. start passes the object itself to the thread, which takes work_ and context_ from it,
 * so both are set before the thread exists, and the object must stay alive until join.
 */
#include "sysio/worker_thread.h"

#include <bit>
#include <cstdint>
#include <process.h>
#include <thread>

#include <windows.h>

namespace sysio {

unsigned __stdcall WorkerThread::entry(void* self) {
    run(*static_cast<WorkerThread*>(self));
    return 0;
}

bool WorkerThread::start(void (*work)(void*), void* context) {
    if (started_) return false;
    work_ = work;
    context_ = context;
    // The size reserved, not committed up front; the C runtime's start keeps its per-thread
    // state right.
    const std::uintptr_t handle =
        ::_beginthreadex(nullptr, static_cast<unsigned>(kStackBytes), &WorkerThread::entry, this,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    started_ = handle != 0;
    handle_ = reinterpret_cast<void*>(handle);
    return started_;
}

void WorkerThread::join() {
    if (!started_) return;
    ::WaitForSingleObject(handle_, INFINITE);
    ::CloseHandle(handle_);
    handle_ = nullptr;
    started_ = false;
}

unsigned allowedProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // One bit stands for each processor: binary 1011 gives 3. A mask of 0 tells nothing, so the
    // machine's count is used.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    const unsigned machine = std::thread::hardware_concurrency();
    return machine == 0 ? 1 : machine;
}

unsigned helperThreads() {
    return 0;
}

} // namespace sysio
