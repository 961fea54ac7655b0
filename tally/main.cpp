#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/session.h"
#include "tally/batch.h"
#include "tally/command_line.h"
#include "tally/dialogue.h"

#ifdef _WIN32
#include <windows.h>
#endif

// The program's one list. It lives for the whole run; its nodes are never released.
static TLista L;

static int run(const std::vector<std::string>& arguments) {
    int code;
    try {
        const tally::CommandLine line = tally::parseCommandLine(
            std::vector<std::string_view>(arguments.begin(), arguments.end()));
        if (line.action == tally::CommandLine::Action::Dialogue) {
            console::Session session; // terminal or streams; given back when it goes
            code = tally::run(L);
            console::flush(); // before the session goes, so that a failure is still reported
        } else {
            code = tally::runCommandLine(line, L); // batch mode, usage, version
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tally: %s\n", e.what());
        code = 2;
    }
    return code;
}

#ifdef _WIN32
// The arguments come as UTF-16 and go on as UTF-8, the form file names have everywhere in
// the program (the ANSI code page would turn "ő" into "o"): a name then opens by its wide
// name, as a typed one does (console/file_io.h).
static std::string utf8(const wchar_t* wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.pop_back(); // the terminating NUL
    return text;
}

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(utf8(argv[i]));
    return run(arguments);
}
#else
int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
