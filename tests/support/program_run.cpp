/*
 * Starts a program in a child process under chosen descriptors, limits and environment, then waits
 * for it and reports how it ended. One path opens files as the standard streams and the other
 * takes descriptors the caller holds; both meet in startWith, which forks, prepares the child and
 * executes the program. The process handle it returns must go to finish once, which reaps the
 * child and closes the pidfd. The two run functions do the whole round through files in a
 * temporary folder and read those back only after the end.
 */
#include "support/program_run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <string_view>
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
    // Opened before the fork, so relative paths count from the test's own folder and not from
    // workDir. Opening a FIFO for reading waits here until something opens it for writing.
    const int in = open(inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || err < 0) {
        for (int fd : {in, out, err})
            if (fd >= 0) close(fd);
        throw std::runtime_error("cannot open the program's standard files");
    }
    Setup setup;
    setup.environment = environment;
    setup.args = args;
    Started s = startWith(program, workDir, in, out, err, setup);
    // The child has had its own copies since the fork; startWith leaves the caller's descriptors
    // open.
    close(in);
    close(out);
    close(err);
    return s;
}

std::vector<int> allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // An empty result means the query failed; given to Setup::processors it sets no restriction.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

Started startWith(const std::string& program, const std::filesystem::path& workDir, int in, int out,
                  int err, const Setup& setup) {
    std::vector<std::string> env;
    // Compares whole names up to the first '=': an inherited "LANG=C" gives way to "LANG=hu", but
    // "LANGUAGE=en" stays.
    const auto setHere = [&](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('='));
        for (const std::string& e : setup.environment)
            if (e.substr(0, e.find('=')) == name) return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (!setHere(*e)) env.emplace_back(*e);
    env.insert(env.end(), setup.environment.begin(), setup.environment.end());
    // These pointers lead into the strings of env, so env must not change before execve. Both
    // arrays are built before the fork, which spares the child any allocation.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), setup.args.begin(), setup.args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Copies above 2 first, so that placing one cannot close another.
        int from[3] = {in, out, err};
        // With in = 1 and out = 0, placing in directly on 0 would close out before its turn. The
        // copies vanish at execve, while dup2 leaves its targets without close-on-exec.
        for (int& fd : from)
            if (fd != kClosed && (fd = fcntl(fd, F_DUPFD_CLOEXEC, 3)) < 0) _exit(126);
        for (int target = 0; target < 3; ++target) {
            if (from[target] == kClosed) {
                close(target);
            } else if (dup2(from[target], target) < 0) {
                _exit(126);
            }
        }
        // An ignored signal stays ignored across execve, so a test that ignores SIGPIPE would
        // otherwise pass that on.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &dfl, nullptr);
        if (setup.fileSizeLimit >= 0) {
            // Ignored, the signal no longer kills the program, and a write beyond the limit fails
            // with EFBIG instead.
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, nullptr);
            const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit),
                               static_cast<rlim_t>(setup.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        if (setup.addressSpaceLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(setup.addressSpaceLimit),
                               static_cast<rlim_t>(setup.addressSpaceLimit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        // Comes after the descriptors are placed: under a limit of 3, the copies numbered 3 and up
        // could not be made.
        if (setup.openFilesLimit >= 0) {
            // Only the three standard descriptors count against the limit: not those the
            // test's runner (ctest) left open without close-on-exec.
            for (int fd = 3; fd < 1024; ++fd) close(fd);
            const rlimit limit{static_cast<rlim_t>(setup.openFilesLimit),
                               static_cast<rlim_t>(setup.openFilesLimit)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
        }
        if (!setup.processors.empty()) {
            cpu_set_t allowed;
            CPU_ZERO(&allowed);
            for (const int cpu : setup.processors) CPU_SET(cpu, &allowed);
            if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) _exit(126);
        }
        // A relative program path is looked up from workDir, because the folder changes first.
        if (chdir(workDir.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails: 127 tells that apart from 126, a failed preparation.
        // _exit skips the exit handlers and buffered output inherited from the test.
        _exit(127);
    }
    Started s;
    s.pid = pid;
    // The descriptor becomes readable when the process ends, which lets finish wait with a time
    // limit.
    s.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (s.pidfd < 0) throw std::runtime_error("pidfd_open failed");
    return s;
}

Pipe::Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read = ends[0];
    write = ends[1];
}

Pipe::~Pipe() {
    closeRead();
    closeWrite();
}

// The -1 makes a second call, or the destructor after it, do nothing.
void Pipe::closeRead() {
    if (read >= 0) close(read);
    read = -1;
}

void Pipe::closeWrite() {
    if (write >= 0) close(write);
    write = -1;
}

Finished finish(Started& s, std::chrono::seconds deadline) {
    Finished f;
    pollfd p{s.pidfd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, static_cast<int>(deadline.count() * 1000));
    } while (ready < 0 && errno == EINTR);
    // Zero means the deadline passed with the program still running. The wait below still reaps
    // it, normally with signal SIGKILL.
    if (ready == 0) {
        f.timedOut = true;
        kill(s.pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    // wait4 also gives the resource usage of this one child, where getrusage would mix in the
    // test's other children.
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
    // A given inputFile wins, and input is then not used.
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
