// Output to a file descriptor on POSIX systems.
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "console/src/output_buffer.h"

namespace console {

bool FileDevice::writeAll(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor that another process set to not block has no room yet (a
            // terminal nobody reads for a moment): that is no failure, so wait for room.
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace console
