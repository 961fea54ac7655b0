// Output to a file descriptor on POSIX systems.
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "console/src/output_buffer.h"

namespace console {

int FileDevice::writeAll(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor that another process set to not block is full for now: wait
            // until the reader has taken some.
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) return errno;
        } else {
            return n < 0 ? errno : EIO; // a write of nothing would never end
        }
    }
    return 0;
}

} // namespace console
