#include "tally/program.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/session.h"
#include "sysio/file_io.h"
#include "tally/batch.h"
#include "tally/command_line.h"
#include "tally/dialogue.h"
#include "tally/error_line.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tally {

namespace {

int noMemory() {
    writeErrorLine("nincs el\u00e9g mem\u00f3ria");
    return 1;
}

// The C++ runtime takes its emergency memory for exceptions as the process starts; without
// room for it then, the first exception thrown would end the program (std::terminate)
// before any handler could say why. Room for a little more than that now means it had its
// room then, and the run can report a shortage as it meets one. (The pointer is kept where
// the compiler must assume it is used, so the test is not optimised away.)
constexpr std::size_t kRoomToStart = 128 * 1024;
void* volatile roomTaken = nullptr;
bool roomToStart() {
    roomTaken = std::malloc(kRoomToStart);
    if (roomTaken == nullptr) return false;
    std::free(roomTaken);
    roomTaken = nullptr;
    return true;
}

// Reads the command line and runs what it asks for: the dialogue, on a console of its own,
// or the rest (batch.h).
int runOnArguments(const std::vector<std::string>& arguments, TLista& L) {
    const CommandLine line =
        parseCommandLine(std::vector<std::string_view>(arguments.begin(), arguments.end()));
    if (line.action != CommandLine::Action::Dialogue) return runCommandLine(line, L);
    console::Session session; // terminal or streams; given back when it goes
    const int code = runDialogue(L);
    console::flush(); // before the session goes, so that a failure is still reported
    return code;
}

// The run with every failure of the program's own caught; the arguments are copied inside,
// where a shortage is caught too.
template <class Copy> int runCaught(Copy&& copyArguments, TLista& L) {
    sysio::reserveStandardStreams();
    if (!roomToStart()) return noMemory();
    try {
        return runOnArguments(copyArguments(), L);
    } catch (const std::bad_alloc&) {
        return noMemory();
    } catch (const std::exception& e) {
        writeErrorLine(e.what());
        return 2;
    }
}

#ifdef _WIN32
// The arguments come as UTF-16 and go on as UTF-8, the form file names have everywhere in
// the program (the ANSI code page would turn "ő" into "o"): a name then opens by its wide
// name, as a typed one does (sysio/file_io.h).
std::string utf8(const wchar_t* wide) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.pop_back(); // the terminating NUL
    return text;
}
#endif

} // namespace

int runProgram(int argc, char** argv, TLista& L) {
    return runCaught(
        [&] {
            return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                            : std::vector<std::string>();
        },
        L);
}

#ifdef _WIN32
int runProgram(int argc, wchar_t** argv, TLista& L) {
    return runCaught(
        [&] {
            std::vector<std::string> arguments;
            for (int i = 1; i < argc; ++i) arguments.push_back(utf8(argv[i]));
            return arguments;
        },
        L);
}
#endif

} // namespace tally
