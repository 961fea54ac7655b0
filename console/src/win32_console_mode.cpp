#include "console/src/win32_system.h"

#include <atomic>

#include <windows.h>

namespace console {

namespace {

// What was found at the start. A handle of nullptr, a code page of 0: not saved.
struct SavedMode {
    HANDLE handle = nullptr;
    DWORD mode = 0;
};
SavedMode savedInput;
SavedMode savedOutput;
UINT savedInputCodePage = 0;
UINT savedOutputCodePage = 0;
// Set once the above are written; the control handler runs on a thread of its own, and
// whichever of it and leaveConsoleMode comes first gives them back.
std::atomic<bool> anythingSaved{false};
bool handlerInstalled = false;

void restoreSaved() {
    if (!anythingSaved.exchange(false)) return;
    if (savedInput.handle != nullptr) ::SetConsoleMode(savedInput.handle, savedInput.mode);
    if (savedOutput.handle != nullptr) ::SetConsoleMode(savedOutput.handle, savedOutput.mode);
    if (savedInputCodePage != 0) ::SetConsoleCP(savedInputCodePage);
    if (savedOutputCodePage != 0) ::SetConsoleOutputCP(savedOutputCodePage);
    savedInput = {};
    savedOutput = {};
    savedInputCodePage = 0;
    savedOutputCodePage = 0;
}

// Ctrl+C and Ctrl+Break: the console as it was, then the end the system's own handler
// gives. Closing the console, logging off and shutting down are left to the system: the
// console goes away with them.
BOOL WINAPI onControlEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    restoreSaved();
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

void installHandler() {
    // Started with Ctrl+C ignored, the process gets no CTRL_C_EVENT: nothing to undo.
    if (!handlerInstalled) handlerInstalled = ::SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
}

// The code pages of the console the process is attached to.
void saveCodePages(bool input) {
    if (input) savedInputCodePage = ::GetConsoleCP();
    savedOutputCodePage = ::GetConsoleOutputCP();
}

} // namespace

bool enterConsoleMode() {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD inMode = 0;
    DWORD outMode = 0;
    if (!::GetConsoleMode(in, &inMode) || !::GetConsoleMode(out, &outMode)) return false;
    savedInput = {in, inMode};
    savedOutput = {out, outMode};
    saveCodePages(true);
    anythingSaved = true;
    installHandler();
    // No ENABLE_EXTENDED_FLAGS: quick edit and insert mode stay as the user set them.
    if (!::SetConsoleMode(in, ENABLE_PROCESSED_INPUT) ||
        !::SetConsoleMode(out, ENABLE_PROCESSED_OUTPUT)) {
        leaveConsoleMode();
        return false;
    }
    // Nothing depends on them (text goes through the UTF-16 functions), but a byte
    // written or read through the C runtime meanwhile is UTF-8, as everywhere else.
    ::SetConsoleCP(CP_UTF8);
    ::SetConsoleOutputCP(CP_UTF8);
    return true;
}

void showUtf8OnConsoleOutput() {
    DWORD mode = 0;
    if (!::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return;
    saveCodePages(false);
    anythingSaved = true;
    installHandler();
    ::SetConsoleOutputCP(CP_UTF8);
}

void leaveConsoleMode() {
    restoreSaved();
    if (handlerInstalled) {
        ::SetConsoleCtrlHandler(onControlEvent, FALSE);
        handlerInstalled = false;
    }
}

} // namespace console
