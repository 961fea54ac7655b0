#include "console/session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "console/src/standard_streams.h"
#include "console/src/stream_backend.h"
#include "console/src/terminal_backend.h"
#include "console/src/terminal_mode.h"

namespace console {

Session::Session() {
    checkStandardStreams();
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && enterRawMode(STDIN_FILENO)) {
        rawMode_ = true;
        int width = kDefaultWidth;
        int height = kDefaultHeight;
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            width = size.ws_col;
            height = size.ws_row;
        }
        backend_ = std::make_unique<TerminalBackend>(STDIN_FILENO, STDOUT_FILENO, width, height);
    } else {
        backend_ = std::make_unique<StreamBackend>(STDIN_FILENO, STDOUT_FILENO);
    }
    previous_ = installBackend(backend_.get());
}

Session::~Session() {
    // A failure here is on the way out of another exception; the normal end flushes first.
    try {
        backend_->flush();
    } catch (const OutputFailed&) {
    }
    if (installedBackend() == backend_.get()) installBackend(previous_);
    if (rawMode_) leaveRawMode();
}

} // namespace console
