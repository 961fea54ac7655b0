#include "console/session.h"

#include "console/src/session_system.h"
#include "console/src/stream_backend.h"
#include "console/src/win32_backend.h"
#include "console/src/win32_system.h"
#include "sysio/file_io.h"

namespace console {

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// Stream mode: bytes as they are, and a console that shows the UTF-8 written (given back
// by leaveConsoleMode).
std::unique_ptr<StreamBackend> streamBackend(int inputFd) {
    sysio::useBinaryStandardStreams();
    showUtf8OnConsoleOutput();
    return std::make_unique<StreamBackend>(inputFd, kStandardOutput);
}

} // namespace

std::unique_ptr<Backend> reportBackend() {
    constexpr int kNoInput = -1;
    auto stream = streamBackend(kNoInput);
    stream->useReportMode();
    return stream;
}

// Both standard handles consoles: the Win32 backend; otherwise stream mode.
std::unique_ptr<Backend> dialogueBackend(TakenConsole& taken) {
    if (enterConsoleMode()) {
        // No memory for the backend gives the console its modes back.
        try {
            ConsoleWindow window;
            if (std::unique_ptr<Win32Console> system = openSystemConsole(window)) {
                taken.drawn = true;
                return std::make_unique<Win32Backend>(std::move(system), window);
            }
        } catch (...) {
            taken.drawn = false;
            leaveConsoleMode();
            throw;
        }
        leaveConsoleMode();
    }
    return streamBackend(kStandardInput);
}

void giveBack(const TakenConsole&) {
    leaveConsoleMode();
}

} // namespace console
