/*
 * Runs a program as a child process with its standard input and output on two pipes, and makes the
 * scratch folders and files for such runs. One poll loop feeds the input and gathers the output
 * until the output ends; only then is the child reaped and its exit code or signal stored. A chdir
 * or exec that fails in the child shows as exit code 126 or 127.
 */
#include "stream_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace e2e {

StreamRun runInStreamMode(const std::string& program, const std::string& input,
                          const std::string& workDir) {
    std::signal(SIGPIPE, SIG_IGN); // the program may end before it has read all its input
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the program gets the default back.
        std::signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // If this process kept out[1] open, the read below would never return 0 and the loop would not
    // end.
    close(in[0]);
    close(out[1]);
    // Feed the input and drain the output together, so neither side blocks on a full pipe.
    StreamRun run;
    std::size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    for (;;) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        // The 60 seconds start anew at each poll: they limit a silence, not the whole run.
        if (poll(fds, inFd >= 0 ? 2 : 1, 60'000) <= 0) throw std::runtime_error("program hangs");
        if (inFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // Once the program has closed its input, the write fails with EPIPE: feeding stops,
            // but the output is still drained.
            if (n < 0 || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[65536];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n == 0) break;
            if (n > 0)
                run.output.append(buf, static_cast<std::size_t>(n));
            else if (errno != EAGAIN && errno != EINTR)
                break;
        }
    }
    if (inFd >= 0) close(inFd);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so templ ends up holding the folder's real name.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/tally-test-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    return templ;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    if (!f) throw std::runtime_error("cannot write " + path);
}

} // namespace e2e
