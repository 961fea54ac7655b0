/*
 * Checks the C runtime's standard descriptors and switches input and output to untranslated bytes,
 * with UTF-8 for a console output.
 */
#include "console/src/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <stdexcept>

#include "console/console.h"
#include "console/src/console_mode.h"

namespace console {

namespace {

// A descriptor of the C runtime with no system handle behind it.
bool isOpen(int fd) {
    return ::_get_osfhandle(fd) != -1;
}

} // namespace

void checkStandardStreams() {
    if (!isOpen(2)) {
        const int null = ::_open("NUL", _O_WRONLY | _O_BINARY);
        // When the null device lands on descriptor 2 itself, it must stay open.
        if (null >= 0 && null != 2) {
            ::_dup2(null, 2);
            ::_close(null);
        }
    }
    if (!isOpen(1)) throw OutputFailed(EBADF);
    if (!isOpen(0)) throw std::runtime_error("nincs bemenet");
}

void useByteStreams() {
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
    showUtf8OnConsoleOutput();
}

void releaseByteStreams() {
    // Only the console's settings are given back; the descriptors stay binary.
    leaveConsoleMode();
}

} // namespace console
