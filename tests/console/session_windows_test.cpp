// The session on Windows without a console (as under ctest): stream mode, with standard
// input and output taken byte for byte.
#include "console/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>

#include "console/console.h"
#include "support/temp_dir.h"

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
    console::InputResult result = console::InputResult::Error;
    redirected(in, out, [&] {
        console::Session session;
        onTerminal = session.onTerminal();
        console::write("Adatbeolvas\xA0s\r\n");
        name = console::readLine();
        result = console::readStandardInput(rest);
    });
    EXPECT_FALSE(onTerminal);
    EXPECT_EQ(name, "west.txt");
    EXPECT_EQ(result, console::InputResult::Data);
    EXPECT_EQ(rest, "1 2 A\x1a\r\n3 4 B\n");
    // UTF-8, and "\n" without a carriage return added.
    EXPECT_EQ(dir.read("out"), "Adatbeolvas\u00e1s\nwest.txt\n");
}

} // namespace
