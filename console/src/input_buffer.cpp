#include "console/src/input_buffer.h"

#include <cerrno>
#include <unistd.h>

namespace console {

bool readMoreInput(InputBuffer& in) {
    if (in.ended) return false;
    compactInput(in);
    // Read on the stack and keep what came: growing the string by a whole block first
    // would fill it with zeros before every read, which is most of a short run's start.
    char block[kInputReadSize];
    for (;;) {
        const ssize_t n = ::read(in.fd, block, kInputReadSize);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            in.data.append(block, static_cast<std::size_t>(n));
            in.failed = false;
            return true;
        }
        if (n == 0)
            in.ended = true;
        else
            in.failed = true;
        return false;
    }
}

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

} // namespace console
