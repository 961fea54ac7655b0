// console_state LOG PROGRAM [ARGS...]: runs PROGRAM on this console and appends to LOG the
// console's input mode, output mode and code pages before and after it, and its exit
// code, for the checks on wine's console (console_checks.py). Ctrl+C reaches both
// processes: this one lives on and records how the program ended and what it left.
#include <cstdio>
#include <string>

#include <windows.h>

namespace {

void record(std::FILE* log, const char* when) {
    DWORD in = 0;
    DWORD out = 0;
    ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &in);
    ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &out);
    std::fprintf(log, "%s input=%lx output=%lx cp=%u outputcp=%u\n", when, in, out,
                 ::GetConsoleCP(), ::GetConsoleOutputCP());
}

// Handlers are not inherited (ignoring Ctrl+C would be): the program gets its own.
BOOL WINAPI stayAlive(DWORD) {
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: console_state LOG PROGRAM [ARGS...]\n");
        return 2;
    }
    std::FILE* log = ::_wfopen(argv[1], L"a");
    if (log == nullptr) return 2;
    std::wstring command;
    for (int i = 2; i < argc; ++i)
        command += (i > 2 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    ::SetConsoleCtrlHandler(stayAlive, TRUE);
    record(log, "before");
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &start, &child)) {
        std::fprintf(log, "cannot start the program\n");
        return 2;
    }
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    std::fprintf(log, "exit=%lx\n", code);
    record(log, "after");
    std::fclose(log);
    return 0;
}
