/*
 * Checks the standard descriptors on POSIX, where switching to byte streams takes no work.
 */
#include "console/src/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "console/console.h"

namespace console {

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace

void checkStandardStreams() {
    if (!isOpen(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY);
        // open returns the lowest free number: if that is already 2, closing it would leave error
        // output closed again.
        if (null >= 0 && null != STDERR_FILENO) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    if (!isOpen(STDOUT_FILENO)) throw OutputFailed(EBADF);
    if (!isOpen(STDIN_FILENO)) throw std::runtime_error("nincs bemenet");
}

void useByteStreams() {}
void releaseByteStreams() {}

} // namespace console
