/*
 * Turns the raw results of the POSIX calls into the statuses and errno values callers work with.
 * readFile and writeAll loop around their system call, using poll to wait on a non-blocking
 * descriptor that is empty or full. Both open functions reject unusable names first, then share
 * one helper that retries interrupted opens. A descriptor returned in an OpenedFile belongs to the
 * caller, who gives it back through closeFile.
 */
#include "sysio/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "sysio/descriptors.h"

namespace sysio {

namespace {

bool wouldBlock(int error) {
    // POSIX lets the two have different values, so both are tested.
    return error == EAGAIN || error == EWOULDBLOCK;
}

int openPath(const std::string& path, int flags = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

ReadStatus readFile(int fd, void* into, std::size_t size, std::size_t& got, WhenEmpty whenEmpty) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return ReadStatus::Data;
        }
        if (n == 0) return ReadStatus::End;
        if (errno != EINTR && !wouldBlock(errno)) return ReadStatus::Failed;
        // An interruption comes back this way too, as Data with 0 bytes, so the caller must know
        // the end by the status and not by the count.
        if (whenEmpty == WhenEmpty::Return) {
            got = 0;
            return ReadStatus::Data;
        }
        if (errno == EINTR) continue;
        pollfd p{fd, POLLIN, 0};
        // poll also wakes for a hang-up or an error without POLLIN; the next read then tells which
        // it is.
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return ReadStatus::Failed;
    }
}

ReadStatus readFileAt(int fd, void* into, std::size_t size, std::uint64_t offset,
                      std::size_t& got) {
    for (;;) {
        const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return ReadStatus::Data;
        }
        if (n == 0) return ReadStatus::End;
        if (errno != EINTR) return ReadStatus::Failed;
    }
}

int writeAll(int fd, const char* data, std::size_t size, int waitLimitMs) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            // If 4 of 10 bytes are taken, the next write starts at data + 4 with 6 left.
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && wouldBlock(errno)) {
            pollfd p{fd, POLLOUT, 0};
            // The limit starts afresh after a signal or a partial write, so the whole call may
            // last longer than waitLimitMs.
            const int ready = ::poll(&p, 1, waitLimitMs < 0 ? -1 : waitLimitMs);
            if (ready == 0) return EAGAIN;
            if (ready < 0 && errno != EINTR) return errno;
        } else {
            return n < 0 ? errno : EIO;
        }
    }
    return 0;
}

int failedWriteReason(int error) {
    return error;
}

OpenedFile openForReading(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return {-1, ENOENT};
    const std::string path(name);
    const int fd = openPath(path);
    if (fd < 0) return {-1, errno};
    // Opening a folder read-only succeeds here.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // info starts zeroed, so a failed fstat does not look like a folder. errno is taken before
        // close, which may change it.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return {-1, error};
    }
    return {fd, 0, S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0};
}

OpenedFile openRegularFile(std::string_view name, std::uint64_t largest) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return {};
    const std::string path(name);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > largest)
        return {};
    // The flag stays set on the descriptor, but reads of a regular file do not heed it.
    const int fd = openPath(path, O_NONBLOCK);
    if (fd < 0) return {};
    return {fd, 0, static_cast<std::uint64_t>(info.st_size)};
}

bool bytesLeftInFile(int fd, std::uint64_t& left) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    // At offset 30 of 100 bytes 70 are left; at offset 120, after a cut, the unsigned result would
    // wrap, so it is 0.
    left =
        offset < 0 || offset > info.st_size ? 0 : static_cast<std::uint64_t>(info.st_size - offset);
    return true;
}

void closeFile(int fd) {
    ::close(fd);
}

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

bool isOpen(int fd) {
    // Only EBADF means closed: after any other error the descriptor still counts as open and is
    // not replaced.
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

void putNullDeviceOn(int fd, bool forWriting) {
    const int null = ::open("/dev/null", (forWriting ? O_WRONLY : O_RDONLY));
    // If open returned fd itself, the device is already in place, and closing it would undo that.
    if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
    }
}

void useBinaryStandardStreams() {}

} // namespace sysio
