/*
 * Refills a byte buffer from a descriptor and drops bytes already consumed, those before pos. An
 * end of input is remembered and stops later reads, while a failed read leaves the next call free
 * to try again.
 */
#include "input_buffer.h"

#include <cerrno>
#include <unistd.h>

namespace console {

bool readMoreInput(InputBuffer& in) {
    if (in.ended) return false;
    compactInput(in);
    const std::size_t old = in.data.size();
    in.data.resize(old + inputReadSize);
    for (;;) {
        const ssize_t n = ::read(in.fd, in.data.data() + old, inputReadSize);
        if (n < 0 && errno == EINTR) continue;
        in.data.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n > 0) {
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
        // With 10 bytes, pos 5 moves nothing, while pos 6 shifts the last 4 to the front.
        in.data.erase(0, in.pos);
        in.pos = 0;
    }
}

} // namespace console
