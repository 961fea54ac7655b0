// The Win32Console of the process's standard input and output handles
// (system_console_windows.cpp): each call one console function of the system.
#pragma once

#include <memory>

#include "console/src/win32_console.h"

namespace console {

// The console and its visible window, or nullptr when standard output is no console.
std::unique_ptr<Win32Console> openSystemConsole(ConsoleWindow& window);

} // namespace console
