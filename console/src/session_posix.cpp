#include "console/session.h"

#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/src/line_terminal_backend.h"
#include "console/src/standard_streams.h"
#include "console/src/stream_backend.h"
#include "console/src/terminal_backend.h"
#include "console/src/terminal_mode.h"

namespace console {

namespace {

// The terminal conventions of the environment, read only when both ends are a terminal.
// TERM unset, empty or "dumb": a terminal that takes no escape sequences.
bool terminalTakesSequences() {
    const char* const term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}
// NO_COLOR set and not empty: no colours.
bool colorsRefused() {
    const char* const noColor = std::getenv("NO_COLOR");
    return noColor != nullptr && *noColor != '\0';
}

} // namespace

Session::Session() {
    checkStandardStreams();
    const bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    const bool drawable = terminal && terminalTakesSequences();
    if (drawable && enterRawMode(STDIN_FILENO)) {
        rawMode_ = true;
        int width = kDefaultWidth;
        int height = kDefaultHeight;
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            width = size.ws_col;
            height = size.ws_row;
        }
        auto drawn = std::make_unique<TerminalBackend>(STDIN_FILENO, STDOUT_FILENO, width, height);
        if (colorsRefused()) drawn->sendNoColors();
        backend_ = std::move(drawn);
    } else if (terminal && !drawable) {
        backend_ = std::make_unique<LineTerminalBackend>(STDIN_FILENO, STDOUT_FILENO);
    } else {
        backend_ = std::make_unique<StreamBackend>(STDIN_FILENO, STDOUT_FILENO);
    }
    previous_ = installBackend(backend_.get());
}

Session::~Session() {
    backend_->flushAtEnd();
    uninstallBackend(backend_.get(), previous_);
    if (rawMode_) leaveRawMode();
}

} // namespace console
