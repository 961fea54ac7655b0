// Runs the real program in stream mode: the given bytes as standard input, standard
// output captured, in a working folder of the test's choosing.
#pragma once

#include <string>

namespace e2e {

struct StreamRun {
    std::string output; // everything written to standard output
    int exitCode = -1;  // exit code, or -1 when ended by a signal
    int signal = 0;     // the ending signal, if any
};

StreamRun runInStreamMode(const std::string& program, const std::string& input,
                          const std::string& workDir);

// A fresh empty folder below the system's temporary folder.
std::string makeTempDir();
void writeFile(const std::string& path, const std::string& bytes);

} // namespace e2e
