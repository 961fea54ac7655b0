#include "console/session.h"

#include <cerrno>
#include <stdexcept>

#include "console/console.h"
#include "console/src/session_system.h"
#include "sysio/file_io.h"

namespace console {

namespace {

std::unique_ptr<Backend> backendFor(Session::Mode mode, TakenConsole& taken) {
    if (mode == Session::Mode::Report) return reportBackend();
    switch (sysio::checkStandardStreams()) {
    case sysio::StandardStreams::OutputClosed:
        throw OutputFailed(EBADF);
    case sysio::StandardStreams::InputClosed:
        throw std::runtime_error("nincs bemenet");
    case sysio::StandardStreams::Open:
        break;
    }
    return dialogueBackend(taken);
}

} // namespace

struct Session::Running {
    explicit Running(Mode mode) : backend(backendFor(mode, taken)) {}
    // The output is out before the terminal is given back; the backend goes after it,
    // with nothing left to write.
    ~Running() {
        backend->flushAtEnd();
        giveBack(taken);
    }

    TakenConsole taken; // before the backend: set while it is made
    std::unique_ptr<Backend> backend;
    InstalledBackend installed{*backend};
};

Session::Session(Mode mode) : running_(std::make_unique<Running>(mode)) {}

Session::~Session() = default;

bool Session::onTerminal() const {
    return running_->taken.drawn;
}

} // namespace console
