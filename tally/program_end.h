// Ending the program from deep inside a phase (a read error) without skipping the
// orderly shutdown: the exception unwinds to the driver, which returns the exit code,
// so the console is flushed and the terminal given back on the way out.
#pragma once

namespace tally {

struct ProgramEnd {
    int exitCode;
};

[[noreturn]] inline void endProgram(int exitCode) {
    throw ProgramEnd{exitCode};
}

} // namespace tally
