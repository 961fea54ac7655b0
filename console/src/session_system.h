// What a session does each system's own way (session_posix.cpp, win32_session.cpp); the
// rest is session.cpp's.
#pragma once

#include <memory>

#include "console/src/backend.h"

namespace console {

// What was done to the terminal, or the Windows console, for a session.
struct TakenConsole {
    bool drawn = false;     // drawn on in raw mode
    bool modeTaken = false; // raw mode or the line mode, given back at the end
};

// Stream mode on standard output, for the command line's own output.
std::unique_ptr<Backend> reportBackend();
// The dialogue's backend, standard input and output being open; `taken` is set while it
// is made, and what it took is given back when making it fails.
std::unique_ptr<Backend> dialogueBackend(TakenConsole& taken);
// The terminal's mode (the console's modes and code pages) as they were.
void giveBack(const TakenConsole& taken);

} // namespace console
