#include "console/src/input_buffer.h"

#include "console/src/file_input.h"

namespace console {

namespace {

constexpr std::size_t kInputReadSize = 64 * 1024;

// Drops consumed bytes once they are the larger part of the buffer.
void compactInput(InputBuffer& in) {
    if (in.pos == 0) return;
    if (in.pos >= in.data.size()) {
        in.data.clear();
        in.pos = 0;
    } else if (in.pos > in.data.size() / 2) {
        in.data.erase(0, in.pos);
        in.pos = 0;
    }
}

} // namespace

bool readMoreInput(InputBuffer& in) {
    if (in.ended) return false;
    compactInput(in);
    // Read on the stack and keep what came: growing the string by a whole block first
    // would fill it with zeros before every read, which is most of a short run's start.
    char block[kInputReadSize];
    std::size_t got = 0;
    switch (readFromFile(in.fd, block, kInputReadSize, got)) {
    case ReadStatus::Data:
        in.data.append(block, got);
        in.failed = false;
        return true;
    case ReadStatus::End:
        in.ended = true;
        return false;
    case ReadStatus::Failed:
        in.failed = true;
        return false;
    }
    return false;
}
} // namespace console
