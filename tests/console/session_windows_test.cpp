// The session on Windows without a console (as under ctest): stream mode, with standard
// input and output taken byte for byte, and a closed standard input.
#include "console/session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <stdexcept>
#include <string>

#include "console/console.h"
#include "support/temp_dir.h"
#include "sysio/file_io.h"

namespace {

// Descriptors 0 and 1 on files for the body's time (the C runtime points the standard
// handles at them too). The files are opened in text mode, as a shell hands them over;
// the session must set them to binary itself.
template <class Body> void redirected(const std::string& in, const std::string& out, Body body) {
    std::fflush(stdout);
    const int savedIn = ::_dup(0);
    const int savedOut = ::_dup(1);
    const int inFd = ::_open(in.c_str(), _O_RDONLY | _O_TEXT);
    const int outFd = ::_open(out.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, 0600);
    ASSERT_GE(inFd, 0);
    ASSERT_GE(outFd, 0);
    ::_dup2(inFd, 0);
    ::_dup2(outFd, 1);
    ::_close(inFd);
    ::_close(outFd);
    body();
    ::_dup2(savedIn, 0);
    ::_dup2(savedOut, 1);
    ::_close(savedIn);
    ::_close(savedOut);
}

TEST(WindowsSession, StreamModeTakesBytesAsTheyAre) {
    TempDir dir;
    // A carriage return the line input drops, and one with byte 26 (the text mode's end
    // of a file) that standard input as a data file must keep.
    const std::string in = dir.write("in", "west.txt\r\n1 2 A\x1a\r\n3 4 B\n");
    const std::string out = (dir.path() / "out").string();
    bool onTerminal = true;
    std::string name;
    std::string rest;
    sysio::ReadStatus result = sysio::ReadStatus::Failed;
    redirected(in, out, [&] {
        console::Session session;
        onTerminal = session.onTerminal();
        console::write("Adatbeolvas\xA0s\r\n");
        name = console::readLine();
        result = console::readStandardInput(rest);
    });
    EXPECT_FALSE(onTerminal);
    EXPECT_EQ(name, "west.txt");
    EXPECT_EQ(result, sysio::ReadStatus::Data);
    EXPECT_EQ(rest, "1 2 A\x1a\r\n3 4 B\n");
    // UTF-8, and "\n" without a carriage return added.
    EXPECT_EQ(dir.read("out"), "Adatbeolvas\u00e1s\nwest.txt\n");
}

// A closed standard input is given the null device before anything is opened, so that no
// file takes its place, and stays closed as far as the program can tell: a read fails as
// on a closed descriptor, and the dialogue says there is no input. (The reservation lasts
// as long as the process: ctest runs each test in a process of its own, and this one is
// the last here.)
TEST(WindowsSession, ClosedStandardInputIsReservedAndStaysClosed) {
    const int saved = ::_dup(0);
    ASSERT_GE(saved, 0);
    ::_close(0);
    sysio::reserveStandardStreams();
    const bool reserved = ::_get_osfhandle(0) != -1;
    char byte;
    errno = 0;
    const int got = ::_read(0, &byte, 1);
    const int error = errno;
    bool noInput = false;
    try {
        console::Session session;
    } catch (const std::runtime_error& e) {
        noInput = std::string(e.what()) == "nincs bemenet";
    }
    ::_dup2(saved, 0);
    ::_close(saved);
    EXPECT_TRUE(reserved);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(error, EBADF);
    EXPECT_TRUE(noInput);
}

} // namespace
