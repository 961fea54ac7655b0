// The session on redirected standard streams: stream mode is chosen, and everything
// written is out when the session ends, on a normal end and on an exception.
#include "console/session.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "console/console.h"
#include "console/src/backend.h"
#include "pipe_fixture.h"

namespace {

using console_test::InputFile;
using console_test::OutputFile;

// Runs body in a child whose standard input and output are the given files; returns
// the child's exit code.
template <typename Body> int runRedirected(const InputFile& in, const OutputFile& out, Body body) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::dup2(in.fd, STDIN_FILENO);
        ::dup2(out.fd, STDOUT_FILENO);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Session, ChoosesStreamModeAndFlushesAtTheEnd) {
    InputFile in("K\xA0roly\n");
    OutputFile out;
    const int code = runRedirected(in, out, [] {
        console::Session session;
        if (session.onTerminal()) return 5;
        console::write("A f\xA0jl neve:");
        const std::string name = console::readLine();
        console::write(name);
        return console::waitKey() == 13 ? 0 : 6; // the input has ended
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out.contents(), "A fájl neve:Károly\nKároly");
}

TEST(Session, OutputIsNotLostWhenAnExceptionEndsTheRun) {
    InputFile in("");
    OutputFile out;
    const int code = runRedirected(in, out, [] {
        try {
            console::Session session;
            console::write("olvas\xA0si hiba");
            console::endLine();
            throw std::runtime_error("stop");
        } catch (const std::exception&) {
            return console::installedBackend() == nullptr ? 1 : 7;
        }
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out.contents(), "olvasási hiba\n");
}

} // namespace
