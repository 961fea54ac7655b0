#include "output_buffer.h"

#include <cerrno>
#include <unistd.h>

namespace console {

void flushOutput(OutputBuffer& out) {
    std::size_t done = 0;
    while (done < out.data.size() && !out.failed) {
        const ssize_t n = ::write(out.fd, out.data.data() + done, out.data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            out.failed = true; // the device is gone; nothing more can be shown
        }
    }
    out.data.clear();
}

} // namespace console
