// What the output targets share: the whole of what a backend wrote to its output file.
#pragma once

#include <string>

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
