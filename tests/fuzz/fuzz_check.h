// What the fuzz targets share: a failed property says which, then aborts so libFuzzer
// keeps the input; the whole of what a target's backend wrote to its output file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#define FUZZ_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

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
