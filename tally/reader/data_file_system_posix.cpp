#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tally/reader/data_file_system.h"

namespace tally {

int openDataFileByName(std::string_view name) {
    std::string path(name);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    int fd;
    do {
        // Never the process's controlling terminal, never inherited by a child.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // Opening a folder read-only succeeds here; for the dialogue it is no data file.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::ptrdiff_t readDataFile(int fd, unsigned char* into, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, into, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool bytesLeftInDataFile(int fd, std::uint64_t& left) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    // A file cut while it is read: nothing left of it.
    left =
        offset < 0 || offset > info.st_size ? 0 : static_cast<std::uint64_t>(info.st_size - offset);
    return true;
}

void closeDataFileDescriptor(int fd) {
    ::close(fd);
}

} // namespace tally
