#include "console/src/output_buffer.h"

#include <cerrno>
#include <unistd.h>

namespace console {

bool writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

void flushOutput(OutputBuffer& out) {
    // After a failure the device is gone; nothing more can be shown.
    if (!out.failed && !writeAll(out.fd, out.data.data(), out.data.size())) out.failed = true;
    out.data.clear();
}

} // namespace console
