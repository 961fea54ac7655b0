#include "console/session.h"

#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/src/session_system.h"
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

// The dialogue's backend, and what was done to the terminal for it.
std::unique_ptr<Backend> terminalBackend(TakenConsole& taken) {
    const bool terminal = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    const bool drawable = terminal && terminalTakesSequences();
    if (drawable && enterRawMode(STDIN_FILENO)) {
        taken.drawn = taken.modeTaken = true;
        int width = kDefaultWidth;
        int height = kDefaultHeight;
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            width = size.ws_col;
            height = size.ws_row;
        }
        auto drawing =
            std::make_unique<TerminalBackend>(STDIN_FILENO, STDOUT_FILENO, width, height);
        if (colorsRefused()) drawing->sendNoColors();
        return drawing;
    }
    if (terminal) {
        taken.modeTaken = enterLineMode(STDIN_FILENO);
        return std::make_unique<LineTerminalBackend>(STDIN_FILENO, STDOUT_FILENO);
    }
    return std::make_unique<StreamBackend>(STDIN_FILENO, STDOUT_FILENO);
}

} // namespace

std::unique_ptr<Backend> reportBackend() {
    constexpr int kNoInput = -1;
    auto stream = std::make_unique<StreamBackend>(kNoInput, STDOUT_FILENO);
    stream->useReportMode();
    return stream;
}

// No memory for the backend, once the terminal's mode is taken, gives the mode back.
std::unique_ptr<Backend> dialogueBackend(TakenConsole& taken) {
    try {
        return terminalBackend(taken);
    } catch (...) {
        giveBack(taken);
        taken = {};
        throw;
    }
}

void giveBack(const TakenConsole& taken) {
    if (taken.modeTaken) leaveTerminalMode();
}

} // namespace console
