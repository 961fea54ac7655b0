/*
 * Keeps a single write plan, its file matched by device and inode, behind a mutex. planWrites sets
 * it, __wrap_write compares the file position with failAt before a planned write, and writeFailed
 * reports a failure until the plan is replaced or cleared.
 */
#include "write_plan.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" ssize_t __real_write(int fd, const void* from, std::size_t size);

namespace fuzz {

namespace {

struct Planned {
    bool active = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::size_t failAt = 0;
    int error = 0;
    bool failed = false;
};

// Batch mode writes only from its main thread, but the plan is asked from any.
std::mutex& planMutex() {
    static std::mutex m;
    return m;
}

Planned& plan() {
    static Planned p;
    return p;
}

bool planned(int fd) {
    if (!plan().active) return false;
    struct stat info {};
    return fstat(fd, &info) == 0 && info.st_dev == plan().device && info.st_ino == plan().inode;
}

} // namespace

void planWrites(int fd, std::size_t failAt, int error) {
    const std::lock_guard lock(planMutex());
    struct stat info {};
    if (fstat(fd, &info) != 0) return;
    // Replaces an earlier plan and resets failed; when fstat fails, the earlier plan stays.
    plan() = {true, info.st_dev, info.st_ino, failAt, error, false};
}

void clearWritePlan() {
    const std::lock_guard lock(planMutex());
    plan() = {};
}

bool writeFailed() {
    const std::lock_guard lock(planMutex());
    return plan().failed;
}

} // namespace fuzz

extern "C" ssize_t __wrap_write(int fd, const void* from, std::size_t size) {
    std::unique_lock lock(fuzz::planMutex());
    const off_t at = fuzz::planned(fd) ? lseek(fd, 0, SEEK_CUR) : -1;
    if (at < 0) {
        lock.unlock();
        return __real_write(fd, from, size);
    }
    fuzz::Planned& p = fuzz::plan();
    const auto offset = static_cast<std::size_t>(at);
    if (size > 0 && offset >= p.failAt) {
        p.failed = true;
        errno = p.error;
        return -1;
    }
    // With failAt 10 at offset 8, a write of 5 bytes puts 2, and the next one, at 10, fails. A
    // write of 0 bytes stays 0 even past failAt, where the difference wraps.
    return __real_write(fd, from, std::min(size, p.failAt - offset));
}
