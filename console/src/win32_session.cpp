#include "console/session.h"

#include "console/file_io.h"
#include "console/src/stream_backend.h"
#include "console/src/win32_backend.h"
#include "console/src/win32_system.h"

namespace console {

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// Stream mode: bytes as they are, and a console that shows the UTF-8 written (given back
// by leaveConsoleMode).
std::unique_ptr<StreamBackend> streamBackend(int inputFd) {
    useBinaryStandardStreams();
    showUtf8OnConsoleOutput();
    return std::make_unique<StreamBackend>(inputFd, kStandardOutput);
}

std::unique_ptr<Backend> reportBackend() {
    constexpr int kNoInput = -1;
    auto stream = streamBackend(kNoInput);
    stream->useReportMode();
    return stream;
}

// Both standard handles consoles: the Win32 backend; otherwise stream mode.
std::unique_ptr<Backend> dialogueBackend(bool& onConsole) {
    checkStandardStreams();
    if (enterConsoleMode()) {
        // No memory for the backend gives the console its modes back.
        try {
            ConsoleWindow window;
            if (std::unique_ptr<Win32Console> system = openSystemConsole(window)) {
                onConsole = true;
                return std::make_unique<Win32Backend>(std::move(system), window);
            }
        } catch (...) {
            onConsole = false;
            leaveConsoleMode();
            throw;
        }
        leaveConsoleMode();
    }
    return streamBackend(kStandardInput);
}

} // namespace

struct Session::Running {
    explicit Running(Mode mode)
        : backend(mode == Mode::Report ? reportBackend() : dialogueBackend(onConsole)) {}
    // The output is out before the console is given back; the backend goes after it,
    // with nothing left to write.
    ~Running() {
        backend->flushAtEnd();
        leaveConsoleMode();
    }

    bool onConsole = false; // before the backend: set while it is made
    std::unique_ptr<Backend> backend;
    InstalledBackend installed{*backend};
};

Session::Session(Mode mode) : running_(std::make_unique<Running>(mode)) {}

Session::~Session() = default;

bool Session::onTerminal() const {
    return running_->onConsole;
}

} // namespace console
