/*
 * Matches reads to planned files by device and inode, so all descriptors open on one file share
 * one entry and its counters. planReads and typeLines append entries; __wrap_read looks the
 * descriptor up, then answers from typed lines, shortens or fails the read, or passes it to
 * __real_read. One mutex guards the list.
 */
#include "read_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    std::optional<TypedLines> typed{};
    std::size_t typedTaken = 0; // of the current typed line, by reads that took part of it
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

// The pointer goes into the vector, so it is good only while the mutex is held. The first entry
// wins when a file was planned twice.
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

void typeLines(int fd, TypedLines lines) {
    const std::lock_guard lock(plansMutex());
    struct stat info {};
    if (fstat(fd, &info) != 0) return;
    Planned typed{info.st_dev, info.st_ino, {}};
    typed.typed = std::move(lines);
    plans().push_back(std::move(typed));
}

namespace {

// The next typed line, or what of it fits: a read takes one line at most.
ssize_t readTyped(Planned& p, void* into, std::size_t size) {
    TypedLines& t = *p.typed;
    // Runs with the mutex held, so the callback must not call read or the functions here that lock
    // it.
    if (t.beforeRead) t.beforeRead();
    if (t.failAt && p.reads >= *t.failAt) {
        errno = EIO;
        return -1;
    }
    if (p.reads >= t.reads.size()) return 0;
    const std::string& line = t.reads[p.reads];
    const std::size_t n = std::min(size, line.size() - p.typedTaken);
    std::memcpy(into, line.data() + p.typedTaken, n);
    p.typedTaken += n;
    // A line longer than the buffer spans calls: "abc\n" with size 3 gives "abc", then "\n". Only
    // then does reads advance, so failAt counts lines, not calls. An empty line is done at once
    // and gives 0.
    if (p.typedTaken == line.size()) {
        ++p.reads;
        p.typedTaken = 0;
    }
    return static_cast<ssize_t>(n);
}

} // namespace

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
    if (p != nullptr && p->typed) return fuzz::readTyped(*p, into, size);
    const off_t at = p == nullptr ? -1 : lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        // Also reached when lseek fails, as on a pipe. Unlocked first, since a read that waits
        // would hold up the other threads' reads.
        lock.unlock();
        return __real_read(fd, into, size);
    }
    const auto offset = static_cast<std::size_t>(at);
    if (!p->plan.pieces.empty() && size > 0) {
        const std::size_t piece = p->plan.pieces[p->reads % p->plan.pieces.size()];
        // At least 1, since 0 bytes would look like the end of the file.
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
        // With failAt 10 at offset 8 this leaves 2 bytes, so the next read starts at 10 and fails.
        size = std::min(size, *p->plan.failAt - offset);
    }
    const ssize_t n = __real_read(fd, into, size);
    // The furthest end reached, not a sum, so bytes read again are not counted twice.
    if (n > 0) p->handedOut = std::max(p->handedOut, offset + static_cast<std::size_t>(n));
    return n;
}
