// Temporary files for backends that talk to descriptors, in a scratch folder removed
// with them (Windows removes no file that is still open).
#pragma once

#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

#include "support/temp_dir.h"

namespace console_test {

// Bytes as they are: Windows opens in text mode unless told.
#ifdef O_BINARY
inline constexpr int kBinary = O_BINARY;
#else
inline constexpr int kBinary = 0;
#endif

// A temporary file holding the given bytes, opened for reading.
struct InputFile {
    explicit InputFile(std::string_view bytes) {
        const std::string path = dir.write("input", bytes);
        fd = ::open(path.c_str(), O_RDONLY | kBinary);
        if (fd < 0) throw std::runtime_error("cannot open " + path);
    }
    ~InputFile() { ::close(fd); }
    TempDir dir; // first in, last out: the descriptor is closed before it goes
    int fd = -1;
};

// A temporary file that collects output; contents() reads back all of it.
struct OutputFile {
    OutputFile() {
        const std::string path = (dir.path() / "output").string();
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kBinary, 0600);
        if (fd < 0) throw std::runtime_error("cannot create " + path);
    }
    ~OutputFile() { ::close(fd); }
    std::string contents() const { return dir.read("output"); }
    TempDir dir;
    int fd = -1;
};

} // namespace console_test
