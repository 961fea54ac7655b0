// What the Windows session takes from the system: the console behind the Win32 backend
// (win32_system_console.cpp) and the console's modes (win32_console_mode.cpp).
#pragma once

#include <memory>

#include "console/src/win32_console.h"

namespace console {

// The console and its visible window, or nullptr when standard output is no console.
std::unique_ptr<Win32Console> openSystemConsole(ConsoleWindow& window);

// The console's modes while the program runs are always given back: the input mode, the
// output mode and both code pages are saved first. A normal end and an exception go
// through leaveConsoleMode; Ctrl+C and Ctrl+Break give them back in the control handler
// and end the process as the system's own handler does, with STATUS_CONTROL_C_EXIT (as on
// POSIX the signal ends it).
//
// When standard input and output are both consoles: saves their modes and code pages,
// installs the control handler, then sets the modes the program runs with. Input: key
// events only, no echo, no line editing, no VT sequences; Ctrl+C stays a signal. Output:
// no wrap at the end of a row and no VT processing, so the cursor moves only where the
// backend puts it. Both code pages UTF-8, the program's own encoding. False (and nothing
// changed) otherwise.
bool enterConsoleMode();
// Stream mode with standard output on a console: its output code page becomes UTF-8,
// saved and given back in the same way, so the UTF-8 the program writes shows right.
// Does nothing when standard output is no console.
void showUtf8OnConsoleOutput();
// Gives back whatever was saved and removes the handler; harmless twice.
void leaveConsoleMode();

} // namespace console
