// Runs the real program in stream mode with its input, output and error output in
// files, and reports how it ended and the most memory it held (peak resident set).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

namespace support {

struct Finished {
    bool exited = false;
    int exitCode = -1;
    bool signalled = false;
    int signal = 0;
    bool timedOut = false; // killed after the deadline
    long peakRssKb = 0;    // ru_maxrss of the program
};

// A started program; `pid` can be stopped and inspected while it runs.
struct Started {
    pid_t pid = -1;
    int pidfd = -1;
};

// The processors this process may run on, in order.
std::vector<int> allowedProcessors();

// Starts `program` in `workDir` with standard input from `inputFile`, output and error
// output to the given files, `environment` ("NAME=value") added, and `args` after its
// name.
Started start(const std::string& program, const std::filesystem::path& workDir,
              const std::filesystem::path& inputFile, const std::filesystem::path& outputFile,
              const std::filesystem::path& errorFile,
              const std::vector<std::string>& environment = {},
              const std::vector<std::string>& args = {});

// A standard descriptor the program starts without (startWith).
inline constexpr int kClosed = -1;

// What else the program starts with.
struct Setup {
    std::vector<std::string> environment; // "NAME=value", in place of any inherited one
    std::vector<std::string> args;        // after the program's name
    long long fileSizeLimit = -1;         // bytes a write may reach in a file (EFBIG beyond)
    long long addressSpaceLimit = -1;     // bytes of address space (RLIMIT_AS, ulimit -v)
    long long openFilesLimit = -1;        // descriptors (RLIMIT_NOFILE, ulimit -n); only the
                                          // three standard ones are then open at the start
    std::vector<int> processors;          // the only ones it may run on, when any are given
};

// Starts `program` in `workDir` with the test's descriptors `in`, `out` and `err` as its
// standard input, output and error output, or kClosed. SIGPIPE is at its default in the
// program whatever the test does with it. The test's own descriptors should be
// close-on-exec (O_CLOEXEC, pipe2), or the program holds them too.
Started startWith(const std::string& program, const std::filesystem::path& workDir, int in, int out,
                  int err, const Setup& setup = {});
// A pipe whose ends are close-on-exec, closed with it unless closed before.
struct Pipe {
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead();
    void closeWrite();
    int read = -1;
    int write = -1;
};

// Waits for the end (killing the program after the deadline) and reaps it.
Finished finish(Started& s, std::chrono::seconds deadline);

// One run: the answers `input` typed in, everything the program wrote returned.
struct ProgramRun {
    Finished end;
    std::string output;
    std::string errors;
};
ProgramRun runProgram(const std::string& program, const TempDir& dir, const std::string& input,
                      const std::vector<std::string>& environment = {},
                      std::chrono::seconds deadline = std::chrono::seconds(120));
// The same with arguments; standard input is `input`, or the file `inputFile` (a folder,
// a FIFO) when one is given.
ProgramRun runWithArguments(const std::string& program, const std::vector<std::string>& args,
                            const TempDir& dir, const std::string& input,
                            const std::filesystem::path& inputFile = {},
                            std::chrono::seconds deadline = std::chrono::seconds(120));

} // namespace support
