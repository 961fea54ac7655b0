// The terminal's mode: raw while the program runs, and always given back. A normal end
// (and an exception) goes through leaveRawMode; SIGINT, SIGTERM, SIGHUP and SIGQUIT
// restore the saved mode in their handler and end the process by the same signal.
#pragma once

#include <termios.h>

namespace console {

// The settings the program runs with: no echo, no canonical input, no output
// post-processing, no flow control (Ctrl+S arrives), no extended input processing;
// Ctrl+C still interrupts, but the quit and suspend characters are disabled (Ctrl+\ and
// Ctrl+Z arrive as 28 and 26).
termios rawModeFrom(const termios& original);

// Saves the mode of fd, installs the signal handlers, then switches to raw mode.
// False (and nothing changed) when fd is not a terminal.
bool enterRawMode(int fd);
// Gives back the saved mode and the previous signal dispositions; harmless twice.
void leaveRawMode();

} // namespace console
