// Files in memory (memfd) that the program opens by name like any file, the whole of what
// was written to one, and the descriptors a run leaves open. Linux only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz_check.h"

// Everything written to the file behind fd so far, read from its start.
inline std::string fileContents(int fd) {
    std::string all;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        FUZZ_REQUIRE(n >= 0);
        if (n == 0) return all;
        all.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

// One file, kept open for the whole fuzzing run and refilled for each input.
class MemoryFile {
  public:
    MemoryFile() : fd_(memfd_create("fuzz", 0)) { FUZZ_REQUIRE(fd_ >= 0); }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Empties the file, writes the bytes and puts the offset back at the start.
    void fill(std::string_view bytes) const {
        FUZZ_REQUIRE(ftruncate(fd_, 0) == 0);
        FUZZ_REQUIRE(pwrite(fd_, bytes.data(), bytes.size(), 0) ==
                     static_cast<ssize_t>(bytes.size()));
        FUZZ_REQUIRE(lseek(fd_, 0, SEEK_SET) == 0);
    }
    std::string contents() const { return fileContents(fd_); }
    int fd() const { return fd_; }
    // A name that opens it afresh, with an offset of its own.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

// Closes, when it goes, every descriptor opened while it lived: a read error leaves its
// data file for the process's end to close, which a run inside the fuzzer never reaches.
class ClosesWhatItOpened {
  public:
    ClosesWhatItOpened() : before_(openDescriptors()) {}
    ~ClosesWhatItOpened() {
        for (int fd : openDescriptors())
            if (!std::binary_search(before_.begin(), before_.end(), fd)) close(fd);
    }
    ClosesWhatItOpened(const ClosesWhatItOpened&) = delete;
    ClosesWhatItOpened& operator=(const ClosesWhatItOpened&) = delete;

  private:
    static std::vector<int> openDescriptors() {
        std::vector<int> fds;
        if (DIR* dir = opendir("/proc/self/fd")) {
            while (const dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.') fds.push_back(std::atoi(entry->d_name));
            closedir(dir);
        }
        // The listing's own descriptor is closed again.
        std::erase_if(fds, [](int fd) { return fcntl(fd, F_GETFD) == -1; });
        std::sort(fds.begin(), fds.end());
        return fds;
    }
    std::vector<int> before_;
};
