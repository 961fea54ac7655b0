/*
 * Stands in for read(2): a file registered with planReads, known by its device and inode, has its
 * reads shortened or failed as its plan says, and other reads pass straight through. The wrapper
 * finds the plan in one table shared by all threads, trims the size, calls the real read and
 * records how far it came. The numbers planReads returns are indexes into that table, so they hold
 * only until clearReadPlans.
 */
#include "read_plan.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" ssize_t __real_read(int fd, void* into, std::size_t size);

namespace fuzz {

namespace {

struct Planned {
    dev_t device;
    ino_t inode;
    ReadPlan plan;
    std::size_t reads = 0;
    std::size_t handedOut = 0;
    bool failed = false;
};

// Batch mode reads files ahead on other threads.
std::mutex& plansMutex() {
    static std::mutex m;
    return m;
}

std::vector<Planned>& plans() {
    static std::vector<Planned> all;
    return all;
}

// Call with plansMutex held, and keep it while using the result: the pointer goes into the vector,
// which a push_back may move.
Planned* planFor(int fd) {
    if (plans().empty()) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0) return nullptr;
    for (Planned& p : plans())
        if (p.device == info.st_dev && p.inode == info.st_ino) return &p;
    return nullptr;
}

} // namespace

int planReads(int fd, ReadPlan plan) {
    const std::lock_guard lock(plansMutex());
    struct stat info {};
    if (fstat(fd, &info) != 0) return -1;
    plans().push_back({info.st_dev, info.st_ino, std::move(plan)});
    return static_cast<int>(plans().size()) - 1;
}

void clearReadPlans() {
    const std::lock_guard lock(plansMutex());
    plans().clear();
}

std::size_t bytesHandedOut(int plan) {
    const std::lock_guard lock(plansMutex());
    return plans()[static_cast<std::size_t>(plan)].handedOut;
}

bool failureHappened(int plan) {
    const std::lock_guard lock(plansMutex());
    return plans()[static_cast<std::size_t>(plan)].failed;
}

} // namespace fuzz

extern "C" ssize_t __wrap_read(int fd, void* into, std::size_t size) {
    // Held over a planned read too: those are of files in memory, which never wait.
    std::unique_lock lock(fuzz::plansMutex());
    fuzz::Planned* const p = fuzz::planFor(fd);
    const off_t at = p == nullptr ? -1 : lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        // This read may wait, on a pipe for instance, and must not block other threads' reads
        // meanwhile.
        lock.unlock();
        return __real_read(fd, into, size);
    }
    const auto offset = static_cast<std::size_t>(at);
    if (!p->plan.pieces.empty() && size > 0) {
        const std::size_t piece = p->plan.pieces[p->reads % p->plan.pieces.size()];
        // A piece of 0 counts as 1, since a read returning 0 would pass for the end of the file.
        size = std::min(size, std::max<std::size_t>(piece, 1));
    }
    ++p->reads;
    if (p->plan.failAt) {
        if (offset >= *p->plan.failAt) {
            if (p->failed && !p->plan.failsEveryTime) return 0;
            p->failed = true;
            errno = EIO;
            return -1;
        }
        // Stops just before the failing byte: with failAt 10, a read of 100 at offset 8 gets 2
        // bytes, and the next one, at 10, fails.
        size = std::min(size, *p->plan.failAt - offset);
    }
    const ssize_t n = __real_read(fd, into, size);
    // The furthest offset reached, not a sum, so reading a part again adds nothing.
    if (n > 0) p->handedOut = std::max(p->handedOut, offset + static_cast<std::size_t>(n));
    return n;
}
