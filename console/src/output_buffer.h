// One buffer in front of an output descriptor: output is gathered and written in large
// pieces (when it grows past a limit, before every blocking read, at exit).
#pragma once

#include <cstddef>
#include <string>

namespace console {

struct OutputBuffer {
    int fd = 1;
    std::string data;
    bool failed = false; // a write failed; later output is dropped
};

constexpr std::size_t kOutputFlushSize = 64 * 1024;

// Writes all bytes, looping on short writes and interrupted calls; false when the device
// refused them.
bool writeAll(int fd, const char* data, std::size_t size);

// Writes all gathered bytes (unless an earlier write failed) and empties the buffer.
void flushOutput(OutputBuffer& out);
inline void flushIfFull(OutputBuffer& out) {
    if (out.data.size() >= kOutputFlushSize) flushOutput(out);
}

} // namespace console
