#include "support/program_run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace support {

Started start(const std::string& program, const std::filesystem::path& workDir,
              const std::filesystem::path& inputFile, const std::filesystem::path& outputFile,
              const std::filesystem::path& errorFile, const std::vector<std::string>& environment,
              const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = open(inputFile.c_str(), O_RDONLY);
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(workDir.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    Started s;
    s.pid = pid;
    s.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (s.pidfd < 0) throw std::runtime_error("pidfd_open failed");
    return s;
}

Finished finish(Started& s, std::chrono::seconds deadline) {
    Finished f;
    pollfd p{s.pidfd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, static_cast<int>(deadline.count() * 1000));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        f.timedOut = true;
        kill(s.pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    while (wait4(s.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    close(s.pidfd);
    s.pidfd = -1;
    f.exited = WIFEXITED(status);
    f.exitCode = f.exited ? WEXITSTATUS(status) : -1;
    f.signalled = WIFSIGNALED(status);
    f.signal = f.signalled ? WTERMSIG(status) : 0;
    f.peakRssKb = usage.ru_maxrss;
    return f;
}

ProgramRun runProgram(const std::string& program, const TempDir& dir, const std::string& input,
                      const std::vector<std::string>& environment, std::chrono::seconds deadline) {
    const auto in = dir.write(".input", input);
    Started s =
        start(program, dir.path(), in, dir.path() / ".output", dir.path() / ".errors", environment);
    ProgramRun r;
    r.end = finish(s, deadline);
    r.output = dir.read(".output");
    r.errors = dir.read(".errors");
    return r;
}

ProgramRun runWithArguments(const std::string& program, const std::vector<std::string>& args,
                            const TempDir& dir, const std::string& input,
                            const std::filesystem::path& inputFile, std::chrono::seconds deadline) {
    const std::filesystem::path in =
        inputFile.empty() ? std::filesystem::path(dir.write(".input", input)) : inputFile;
    Started s =
        start(program, dir.path(), in, dir.path() / ".output", dir.path() / ".errors", {}, args);
    ProgramRun r;
    r.end = finish(s, deadline);
    r.output = dir.read(".output");
    r.errors = dir.read(".errors");
    return r;
}

} // namespace support
