// The bytes the terminal backend sends, checked on a plain file and pipe.
#include "console/src/terminal_backend.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

#include "console/console.h"
#include "console/keys.h"
#include "console/src/terminal_mode.h"
#include "pipe_fixture.h"

namespace {

using console_test::OutputFile;

// A terminal backend writing to a temporary file, reading keys from a pipe.
struct TerminalOnFile {
    TerminalOnFile(int width = 10, int height = 3) {
        if (::pipe(keys) != 0) throw std::runtime_error("pipe failed");
        backend = std::make_unique<console::TerminalBackend>(keys[0], out.fd, width, height);
        installed = std::make_unique<console::InstalledBackend>(*backend);
    }
    ~TerminalOnFile() {
        installed.reset();
        backend.reset();
        ::close(keys[0]);
        if (keys[1] >= 0) ::close(keys[1]);
    }
    void type(std::string_view bytes) {
        ASSERT_EQ(::write(keys[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void closeKeyboard() {
        ::close(keys[1]);
        keys[1] = -1;
    }
    // Output sent since the last call.
    std::string sent() {
        console::flush();
        const std::string all = out.contents();
        std::string fresh = all.substr(seen);
        seen = all.size();
        return fresh;
    }
    OutputFile out;
    int keys[2] = {-1, -1};
    std::unique_ptr<console::TerminalBackend> backend;
    std::unique_ptr<console::InstalledBackend> installed;
    std::size_t seen = 0;
};

std::string sgr(std::uint8_t attribute) {
    return std::string(console::sgrForAttribute(attribute).view());
}

TEST(TerminalSgr, ColoursAreMappedLiterally) {
    struct Case {
        std::uint8_t attribute;
        const char* sequence;
    };
    const Case cases[] = {
        {0x07, "\x1b[0;37;40m"},  {0x0F, "\x1b[0;97;40m"},  {0x0E, "\x1b[0;93;40m"},
        {0x01, "\x1b[0;34;40m"},  {0x04, "\x1b[0;31;40m"},  {0x06, "\x1b[0;33;40m"},
        {0x03, "\x1b[0;36;40m"},  {0x05, "\x1b[0;35;40m"},  {0x08, "\x1b[0;90;40m"},
        {0x09, "\x1b[0;94;40m"},  {0x0C, "\x1b[0;91;40m"},  {0x1F, "\x1b[0;97;44m"},
        {0x4E, "\x1b[0;93;41m"},  {0x70, "\x1b[0;30;47m"},  {0x60, "\x1b[0;30;43m"},
        {0xF0, "\x1b[0;30;107m"}, {0x9E, "\x1b[0;93;104m"}, {0x80, "\x1b[0;30;100m"},
    };
    for (const Case& c : cases) EXPECT_EQ(sgr(c.attribute), c.sequence) << int(c.attribute);
}

TEST(TerminalOutput, FirstOutputPlacesTheCursorAndSetsColours) {
    TerminalOnFile t;
    console::write("ab");
    EXPECT_EQ(t.sent(), "\x1b[1;1H\x1b[0;37;40mab");
    console::setTextColor(15);
    EXPECT_EQ(t.sent(), ""); // nothing is repainted
    console::write("c");
    console::write("d");
    EXPECT_EQ(t.sent(), "\x1b[0;97;40mcd");
}

TEST(TerminalOutput, ClearMoveAndControls) {
    TerminalOnFile t(10, 5);
    console::setTextColor(14);
    console::clearScreen();
    EXPECT_EQ(t.sent(), "\x1b[0;93;40m\x1b[H\x1b[2J");
    console::moveCursor(4, 2);
    console::moveCursor(11, 2); // outside: nothing
    console::moveCursor(4, 0);
    EXPECT_EQ(t.sent(), "\x1b[2;4H");
    console::write("x\r\n\b\a");
    EXPECT_EQ(t.sent(), "x\r\n\b");
    console::endLine();
    EXPECT_EQ(t.sent(), "\r\n");
}

TEST(TerminalOutput, WrapAfterTheLastColumnIsSentExplicitly) {
    TerminalOnFile t;
    console::clearScreen();
    console::moveCursor(9, 1);
    t.sent();
    console::write("xyz");
    EXPECT_EQ(t.sent(), "xy\r\nz"); // colours were set by the clear
    EXPECT_EQ(console::cursorColumn(), 2);
    EXPECT_EQ(console::cursorRow(), 2);
}

TEST(TerminalOutput, ScrollBlanksTheNewRowInTheCurrentColours) {
    TerminalOnFile t;
    console::clearScreen();
    console::moveCursor(10, 3);
    t.sent();
    console::write("x");
    EXPECT_EQ(t.sent(), "x\r\n\x1b[2K");
    console::setTextColor(14);
    console::write("\n");
    EXPECT_EQ(t.sent(), "\n\x1b[0;93;40m\x1b[2K");
    EXPECT_EQ(console::cursorRow(), 3);
}

TEST(TerminalOutput, DataNeverReachesTheTerminalAsControls) {
    TerminalOnFile t;
    console::clearScreen();
    t.sent();
    console::write("\x1b]0;title\x07\x9b"
                   "31m\xC2\x9B"
                   "2J");
    // The bell acts (silently); 0x9B is a letter of code page 852, as is each byte of
    // the C1 sequence; the tenth cell wraps.
    EXPECT_EQ(t.sent(), "←]0;titleŤ\r\n31m┬Ť2J");
}

TEST(TerminalOutput, OutputWaitsInTheBufferUntilAFlush) {
    TerminalOnFile t;
    console::write("prompt");
    EXPECT_EQ(t.out.contents(), "");
    t.type("k");
    EXPECT_EQ(console::waitKey(), 'k');
    EXPECT_EQ(t.out.contents(), "\x1b[1;1H\x1b[0;37;40mprompt"); // written before the wait
}

TEST(TerminalInput, KeysAreDecodedAndLoneEscapeTimesOut) {
    TerminalOnFile t;
    t.type("\x1b[A"
           "\x1bOM");
    EXPECT_EQ(console::waitKey(), 0);
    EXPECT_EQ(console::waitKey(), console::pc::kUp);
    EXPECT_EQ(console::waitKey(), 13);
    t.type("\x1b");
    EXPECT_EQ(console::waitKey(), 27); // after the time-out, with no more bytes
}

TEST(TerminalInput, LineInputEchoesAndErases) {
    TerminalOnFile t(20, 3);
    console::clearScreen();
    t.sent();
    t.type("abc\x7f\r");
    EXPECT_EQ(console::readLine(), "ab");
    // Echo, then the erased last character: blank it, back to the end, Enter.
    EXPECT_EQ(t.sent(), "abc\x1b[1;3H \x1b[1;3H\r\n");
}

// A terminal that went away ends line input, key waits and typed standard input at once,
// instead of hanging or handing over what was half typed: its end (a closed pipe) and the
// error of a hung-up terminal (EIO) alike.
TEST(TerminalInput, GoneTerminalEndsInputInsteadOfActingOnIt) {
    {
        TerminalOnFile t;
        t.type("ab");
        t.closeKeyboard();
        EXPECT_THROW(console::readLine(), console::TerminalGone);
        EXPECT_THROW(console::waitKey(), console::TerminalGone);
        std::string chunk;
        EXPECT_THROW(console::readStandardInput(chunk), console::TerminalGone);
        EXPECT_EQ(chunk, "");
    }
    {
        int master = -1;
        int slave = -1;
        termios raw{};
        ::cfmakeraw(&raw);
        ASSERT_EQ(::openpty(&master, &slave, nullptr, &raw, nullptr), 0);
        OutputFile out;
        console::TerminalBackend backend(slave, out.fd);
        const console::InstalledBackend installed(backend);
        ASSERT_EQ(::write(master, "x", 1), 1);
        EXPECT_EQ(console::waitKey(), 'x');
        ::close(master);
        try {
            console::waitKey();
            ADD_FAILURE() << "a key from a closed terminal";
        } catch (const console::TerminalGone& gone) {
            EXPECT_STREQ(gone.what(), "a termin\u00e1l megsz\u0171nt");
        }
        ::close(slave);
    }
}

// A descriptor that another process set to not block has no key yet: no end, a wait.
TEST(TerminalInput, NonBlockingTerminalIsWaitedOn) {
    TerminalOnFile t;
    ASSERT_EQ(::fcntl(t.keys[0], F_SETFL, ::fcntl(t.keys[0], F_GETFL) | O_NONBLOCK), 0);
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the wait has begun
        t.type("k");
    });
    EXPECT_EQ(console::waitKey(), 'k');
    typist.join();
}

// After a stop the shell wrote on the terminal and the stop reset its colours: once
// continued, the next output places the cursor where the model has it and sets the
// colours again.
TEST(TerminalOutput, ContinuedTerminalGetsCursorAndColoursAgain) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(console::enterRawMode(slave));
    {
        TerminalOnFile t;
        console::write("ab");
        EXPECT_EQ(t.sent(), "\x1b[1;1H\x1b[0;37;40mab");
        ::raise(SIGCONT);
        console::write("c");
        console::write("d");
        EXPECT_EQ(t.sent(), "\x1b[1;3H\x1b[0;37;40mcd");
        ::raise(SIGCONT);
        console::moveCursor(2, 2);
        console::write("e");
        EXPECT_EQ(t.sent(), "\x1b[2;2H\x1b[0;37;40me");
        console::leaveTerminalMode(); // after the last output: the terminal's own colours
        EXPECT_EQ(t.sent(), "\x1b[0m");
    }
    ::close(slave);
    ::close(master);
}

// Once the program has cleared the window the model holds all of it: after a continue the
// window is sent again cell by cell in the cells' colours, then the cursor goes back and
// the next character comes in the current colours.
TEST(TerminalOutput, ContinuedTerminalGetsTheWholeWindowAgain) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(console::enterRawMode(slave));
    {
        TerminalOnFile t(4, 2);
        console::setTextColor(15);
        console::clearScreen();
        console::write("ab");
        console::setTextColor(14);
        console::write("\xA0");
        console::moveCursor(2, 2);
        console::write("c");
        t.sent();
        ::raise(SIGCONT);
        console::write("d");
        EXPECT_EQ(t.sent(), "\x1b[1;1H\x1b[0;97;40mab\x1b[0;93;40m\xC3\xA1\x1b[0;97;40m "
                            "\x1b[2;1H \x1b[0;93;40mc\x1b[0;97;40m  "
                            "\x1b[2;3H\x1b[0;93;40md");
        ::raise(SIGCONT);
        t.type("k");
        EXPECT_EQ(console::waitKey(), 'k'); // the wait draws at once
        EXPECT_EQ(t.sent(), "\x1b[1;1H\x1b[0;97;40mab\x1b[0;93;40m\xC3\xA1\x1b[0;97;40m "
                            "\x1b[2;1H \x1b[0;93;40mcd\x1b[0;97;40m "
                            "\x1b[2;4H");
        console::leaveTerminalMode();
    }
    ::close(slave);
    ::close(master);
}

} // namespace
