/*
 * Builds a session's backend: the Win32 one when console mode is entered and the system console
 * opens, otherwise a stream backend on descriptors 0 and 1. The chosen backend is then installed,
 * and the destructor undoes the installation.
 */
#include "console/session.h"

#include "console/src/console_mode.h"
#include "console/src/standard_streams.h"
#include "console/src/stream_backend.h"
#include "console/src/system_console.h"
#include "console/src/win32_backend.h"

namespace console {

// Both standard handles consoles: the Win32 backend; otherwise stream mode.
Session::Session() {
    checkStandardStreams();
    ConsoleWindow window;
    std::unique_ptr<Win32Console> system;
    if (enterConsoleMode()) {
        system = openSystemConsole(window);
        if (system != nullptr)
            rawMode_ = true;
        else
            leaveConsoleMode();
    }
    if (rawMode_) {
        backend_ = std::make_unique<Win32Backend>(std::move(system), window);
    } else {
        useByteStreams(); // given back by leaveConsoleMode below
        backend_ = std::make_unique<StreamBackend>(0, 1);
    }
    previous_ = installBackend(backend_.get());
}

Session::~Session() {
    // Output still pending goes out before the console mode is given back.
    backend_->flushAtEnd();
    uninstallBackend(backend_.get(), previous_);
    leaveConsoleMode();
}

} // namespace console
