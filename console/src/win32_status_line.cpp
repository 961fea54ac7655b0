// The status line on the Windows console: no jobs and no stop or end signals to meet, so
// only the width of the console's window and the writes.
#include "console/status_line.h"

#include <io.h>

#include <windows.h>

#include "sysio/file_io.h"

namespace console {

StatusLine::StatusLine(int fd) : fd_(fd) {}

StatusLine::~StatusLine() = default;

std::size_t StatusLine::width() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const intptr_t handle = ::_get_osfhandle(fd_);
    if (handle == -1 || !::GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(handle), &info))
        return 0;
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool StatusLine::mayDraw() const {
    return true;
}

// A process has one console: a console as standard input is the one the line is on.
bool StatusLine::isStandardInput() const {
    return sysio::isTerminal(0) && sysio::isTerminal(fd_);
}

void StatusLine::put(std::string_view bytes, std::size_t) {
    sysio::writeAll(fd_, bytes.data(), bytes.size());
}

bool StatusLine::takeGone() {
    return false;
}

} // namespace console
