// Pipes and temporary files for backends that talk to descriptors.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace console_test {

// A temporary file holding the given bytes, opened for reading; removed at the end.
struct InputFile {
    explicit InputFile(std::string_view bytes) {
        char name[] = "/tmp/console_input_XXXXXX";
        fd = ::mkstemp(name);
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        ::unlink(name);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("write failed");
        ::lseek(fd, 0, SEEK_SET);
    }
    ~InputFile() { ::close(fd); }
    int fd = -1;
};

// A temporary file that collects output; contents() reads back all of it.
struct OutputFile {
    OutputFile() {
        char name[] = "/tmp/console_output_XXXXXX";
        fd = ::mkstemp(name);
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        ::unlink(name);
    }
    ~OutputFile() { ::close(fd); }
    std::string contents() const {
        std::string all;
        char buf[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, buf, sizeof buf, at);
            if (n <= 0) break;
            all.append(buf, static_cast<std::size_t>(n));
            at += n;
        }
        return all;
    }
    int fd = -1;
};

} // namespace console_test
