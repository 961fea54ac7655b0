#include "sysio/worker_thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace sysio {

namespace {

// The stack is the thread's own mapping, given back whole once the thread is joined (the C
// library keeps the stacks it makes for later threads, and a limit of the address space
// counts them), with a page below it that no access may touch.
std::size_t guardBytes() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

#ifdef MAP_STACK
constexpr int kStackMapping = MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK;
#else
constexpr int kStackMapping = MAP_PRIVATE | MAP_ANONYMOUS;
#endif

} // namespace

void* WorkerThread::entry(void* self) {
    run(*static_cast<WorkerThread*>(self));
    return nullptr;
}

bool WorkerThread::start(void (*work)(void*), void* context) {
    if (started_) return false;
    work_ = work;
    context_ = context;
#ifdef __GLIBC__
    // Under a limit of the address space, one heap for all threads: the C library would
    // give each thread that takes memory an arena of its own, 64 MiB of address space
    // reserved for the rest of the process, which the limit counts. Without a limit the
    // reservation costs nothing, and one heap would: the threads and the merge would wait
    // for each other's allocations (10,000 files of 20 records took 1.155 times as long).
    rlimit addressSpace{};
    if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
#endif
    const std::size_t guard = guardBytes();
    void* const mapped =
        ::mmap(nullptr, guard + kStackBytes, PROT_READ | PROT_WRITE, kStackMapping, -1, 0);
    if (mapped == MAP_FAILED) return false;
    pthread_attr_t attributes;
    bool made = ::mprotect(mapped, guard, PROT_NONE) == 0 && ::pthread_attr_init(&attributes) == 0;
    if (made) {
        made = ::pthread_attr_setstack(&attributes, static_cast<char*>(mapped) + guard,
                                       kStackBytes) == 0 &&
               ::pthread_create(&thread_, &attributes, &WorkerThread::entry, this) == 0;
        ::pthread_attr_destroy(&attributes);
    }
    if (!made) {
        ::munmap(mapped, guard + kStackBytes);
        return false;
    }
    stack_ = mapped;
    started_ = true;
    return true;
}

void WorkerThread::join() {
    if (!started_) return;
    ::pthread_join(thread_, nullptr);
    ::munmap(stack_, guardBytes() + kStackBytes);
    stack_ = nullptr;
    started_ = false;
}

unsigned allowedProcessors() {
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return static_cast<unsigned>(count);
    }
#endif
    const unsigned machine = std::thread::hardware_concurrency();
    return machine == 0 ? 1 : machine;
}

unsigned helperThreads() {
    for (const int limit : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit memory{};
        if (::getrlimit(limit, &memory) != 0 || memory.rlim_cur != RLIM_INFINITY) return 0;
    }
    return allowedProcessors() - 1;
}

} // namespace sysio
