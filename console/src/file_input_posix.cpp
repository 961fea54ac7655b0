#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "console/src/file_input.h"

namespace console {

ReadStatus readFromFile(int fd, char* into, std::size_t size, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return ReadStatus::Data;
        }
        if (n == 0) return ReadStatus::End;
        if (errno == EINTR) continue;
        // A descriptor that another process set to not block has nothing yet: that is
        // no end, so wait until it has.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return ReadStatus::Failed;
    }
}

} // namespace console
