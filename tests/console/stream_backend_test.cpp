#include "console/src/stream_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/src/display.h"
#include "console/src/screen.h"
#include "pipe_fixture.h"
#include "support/display_rule.h"

namespace {

using support::sanitised;

using console_test::InputFile;
using console_test::OutputFile;

// A stream console installed over a temporary input and output file.
struct StreamConsole {
    explicit StreamConsole(std::string_view input) : in(input), backend(in.fd, out.fd) {}
    std::string output() {
        console::flush();
        return out.contents();
    }
    InputFile in;
    OutputFile out;
    console::StreamBackend backend;
    console::InstalledBackend installed{backend};
};

TEST(StreamOutput, CharactersGoOutAsUtf8AndOnlyLineFeedsAct) {
    StreamConsole c("");
    console::setTextColor(14);
    console::clearScreen();
    console::moveCursor(10, 5);
    console::write("Adatbeolvas\xA0s\r\n"); // code page 852 a-acute
    console::write("a\x08\x07"
                   "b\rc\x1b[31m\n");
    console::writeNumber(-42);
    console::endLine();
    EXPECT_EQ(c.output(), "Adatbeolvasás\nabc←[31m\n-42\n");
}

TEST(StreamOutput, CursorIsModelledThoughNothingMoves) {
    StreamConsole c("");
    console::moveCursor(10, 5);
    EXPECT_EQ(console::cursorColumn(), 10);
    EXPECT_EQ(console::cursorRow(), 5);
    console::write("abc\x08");
    EXPECT_EQ(console::cursorColumn(), 12);
    console::write(std::string(69, 'x')); // 11 + 69 = 80: fills the row, wraps eagerly
    EXPECT_EQ(console::cursorColumn(), 1);
    EXPECT_EQ(console::cursorRow(), 6);
    for (int i = 0; i < 30; ++i) console::endLine();
    EXPECT_EQ(console::cursorRow(), 25);
    console::clearScreen();
    EXPECT_EQ(console::cursorColumn(), 1);
    EXPECT_EQ(console::cursorRow(), 1);
    EXPECT_EQ(c.output(), "abc" + std::string(69, 'x') + std::string(30, '\n'));
}

// The stream output takes shortcuts (runs of single-cell bytes, line ends, possible
// UTF-8 starts); they must agree with the display rule byte for byte and keep the same
// cursor as the screen model, wherever a write starts and however it is cut.
TEST(StreamOutput, FastPathsAgreeWithTheDisplayRule) {
    // Single bytes, and whole sequences of one-cell characters (two, three and four
    // bytes) and of others (combining, wide, emoji), which random bytes seldom form.
    std::vector<std::string> alphabet = {"\xC3\xA1",         "\xC5\x91",     "\xE2\x82\xAC",
                                         "\xF0\x90\x8C\x80", "\xD2\x83",     "\xE4\xB8\xAD",
                                         "\xF0\x9F\x98\x80", "\xE2\x9C\x93", "\xD7\x90"};
    for (char b : std::string("Ab z:9/-\r\n\x08\x07\x01\x7F\xA0\x82\x8B\xFB\xB5\xC3\xC5\xE2") +
                      "\x82\xAC\xD6\xE0\xE9\xEB\xC2\xEF\x80\xBF\xF0\xF2\xF4\x90\x9F")
        alphabet.emplace_back(1, b);
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const std::uint32_t length = 1 + next(300);
        for (std::uint32_t i = 0; i < length; ++i)
            bytes += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];

        StreamConsole c("");
        console::Screen model =
            console::makeScreen(console::kDefaultWidth, console::kDefaultHeight);
        const int startX = 1 + static_cast<int>(next(80));
        console::moveCursor(startX, 3);
        console::placeCursor(model, startX, 3);
        // A sequence cut by a piece boundary is no sequence: each piece counts alone.
        std::string expected;
        for (std::size_t start = 0; start < bytes.size();) { // pieces of 1..40 bytes
            const std::size_t size = std::min<std::size_t>(1 + next(40), bytes.size() - start);
            const std::string_view piece = std::string_view(bytes).substr(start, size);
            console::write(piece);
            console::applyBytes(model, piece);
            support::appendStreamOutput(piece, false, expected);
            start += size;
        }
        EXPECT_EQ(console::cursorColumn(), model.x) << "round " << round;
        EXPECT_EQ(console::cursorRow(), model.y) << "round " << round;
        EXPECT_EQ(c.backend.screen.scrolls, model.scrolls) << "round " << round;
        EXPECT_EQ(c.output(), expected) << "round " << round;
    }
}

// A write of data, then text, goes out in one piece when it stays on the row (a list's
// line); in either encoding, at any column and width, and with text that holds other
// bytes than printable ASCII and a line end, it writes what the rule gives and leaves the
// cursor where the model does.
TEST(StreamOutput, DataThenTextAgreesWithTheDisplayRule) {
    const std::vector<std::string> pieces = {"A",
                                             "z",
                                             " ",
                                             "\x01",
                                             "\x07",
                                             "\x08",
                                             "\n",
                                             "\r",
                                             "\x1A",
                                             "\x7F",
                                             "\x80",
                                             "\xA0",
                                             "\xC3\xA1",
                                             "\xC3",
                                             "\xC5\x91",
                                             "\xE2\x82\xAC",
                                             "\xF0\x9F\x98\x80",
                                             "\xE4\xB8\xAD",
                                             "\xFF"};
    const std::vector<std::string> texts = {": 12 / -3\r\n", ": 0 / 0\r\n", "\r\n",       "",
                                            ", x",           ": 1\x07\r\n", ": 1\r\n\r\n"};
    std::uint32_t seed = 99;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 400; ++round) {
        const auto encoding =
            round % 2 == 0 ? console::DataEncoding::CodePage852 : console::DataEncoding::Utf8;
        std::string data;
        for (std::uint32_t i = next(12); i > 0; --i)
            data += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
        const std::string text = texts[next(static_cast<std::uint32_t>(texts.size()))];
        const int width = round % 5 == 0 ? 20 + static_cast<int>(next(30)) : 80;
        const int startX = 1 + static_cast<int>(next(static_cast<std::uint32_t>(width)));

        InputFile in("");
        OutputFile out;
        console::StreamBackend backend(in.fd, out.fd, width, 25);
        console::InstalledBackend installed(backend);
        console::Screen model = console::makeScreen(width, 25, false);
        console::moveCursor(startX, 25);
        console::placeCursor(model, startX, 25);
        const std::string bytes = data + text;
        console::writeWithData(bytes, data.size(), encoding);
        console::applyBytes(model, bytes, data.size(), encoding);
        std::string expected;
        if (encoding == console::DataEncoding::CodePage852) {
            for (const char b : data)
                expected += sanitised(console::characterForByte(static_cast<std::uint8_t>(b)));
        } else {
            support::appendStreamOutput(data, true, expected);
        }
        support::appendStreamOutput(text, false, expected);
        console::flush();
        EXPECT_EQ(out.contents(), expected) << "round " << round;
        EXPECT_EQ(backend.screen.x, model.x) << "round " << round;
        EXPECT_EQ(backend.screen.y, model.y) << "round " << round;
        EXPECT_EQ(backend.screen.scrolls, model.scrolls) << "round " << round;
    }
}

// Lines put together apart (addDataLine) and written in one piece give what writeWithData
// gives line by line, bytes, cursor and scrolls; a console that cannot take them so says
// so and writes nothing.
TEST(StreamOutput, DataLinesAreWhatWritingEachLineGives) {
    const std::vector<std::string> pieces = {"A",    " ",    "\x01",     "\x07", "\x0D",
                                             "\x7F", "\xA0", "\xC3\xA1", "\xC3", "\xE4\xB8\xAD",
                                             "\xFF", "z"};
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 100; ++round) {
        const int width = round % 4 == 0 ? 12 + static_cast<int>(next(20)) : 80;
        const int height = 1 + static_cast<int>(next(30));
        std::vector<std::pair<std::string, console::DataEncoding>> data;
        console::DataLines lines;
        for (std::uint32_t n = 1 + next(40); n > 0; --n) {
            std::string city;
            for (std::uint32_t i = next(10); i > 0; --i)
                city += pieces[next(static_cast<std::uint32_t>(pieces.size()))];
            const auto encoding =
                next(2) == 0 ? console::DataEncoding::CodePage852 : console::DataEncoding::Utf8;
            data.emplace_back(city, encoding);
            ASSERT_TRUE(console::addDataLine(lines, city, encoding, ": 1 / 2\r\n"));
        }
        EXPECT_FALSE(console::addDataLine(lines, "x", console::DataEncoding::Utf8, ": 1\x07\r\n"));
        EXPECT_FALSE(console::addDataLine(lines, "x", console::DataEncoding::Utf8, ": 1"));
        EXPECT_EQ(lines.lines, data.size());

        InputFile in(""), in2("");
        OutputFile together, oneByOne;
        console::StreamBackend a(in.fd, together.fd, width, height);
        console::StreamBackend b(in2.fd, oneByOne.fd, width, height);
        const int startY = 1 + static_cast<int>(next(static_cast<std::uint32_t>(height)));
        a.moveCursor(1, startY);
        b.moveCursor(1, startY);
        bool taken;
        {
            console::InstalledBackend installed(a);
            taken = console::writeDataLines(lines);
            console::flush();
        }
        {
            console::InstalledBackend installed(b);
            for (const auto& [city, encoding] : data)
                console::writeWithData(city + ": 1 / 2\r\n", city.size(), encoding);
            console::flush();
        }
        EXPECT_EQ(taken, lines.widest < static_cast<std::size_t>(width)) << "round " << round;
        if (!taken) {
            EXPECT_EQ(together.contents(), "") << "round " << round;
            continue;
        }
        EXPECT_EQ(together.contents(), oneByOne.contents()) << "round " << round;
        EXPECT_EQ(a.screen.x, b.screen.x) << "round " << round;
        EXPECT_EQ(a.screen.y, b.screen.y) << "round " << round;
        EXPECT_EQ(a.screen.scrolls, b.screen.scrolls) << "round " << round;
    }
    // Not from a row's first column: nothing taken.
    InputFile in("");
    OutputFile out;
    console::StreamBackend backend(in.fd, out.fd);
    console::InstalledBackend installed(backend);
    console::write("x");
    console::DataLines one;
    ASSERT_TRUE(console::addDataLine(one, "a", console::DataEncoding::Utf8, ": 1 / 2\r\n"));
    EXPECT_FALSE(console::writeDataLines(one));
}

TEST(StreamInput, LinesKeysAndTheRestShareOneBuffer) {
    StreamConsole c("first\r\n\nIgen\n\xA0rv\xA1z\nrest 1\nrest 2\n");
    EXPECT_EQ(console::readLine(), "first");
    EXPECT_EQ(console::waitKey(), 13); // empty line
    EXPECT_EQ(console::waitKey(), 'I');
    EXPECT_EQ(console::waitKey(), 0xA0); // first byte, as it is
    std::string rest;
    EXPECT_EQ(console::readStandardInput(rest), sysio::ReadStatus::Data);
    EXPECT_EQ(rest, "rest 1\nrest 2\n");
    EXPECT_EQ(console::readStandardInput(rest), sysio::ReadStatus::End);
    // The line read is echoed with its line end; keys are not.
    EXPECT_EQ(c.output(), "first\n");
}

// What the reader gives back (the bytes after byte 26) comes first again, before what
// was not read yet.
TEST(StreamInput, BytesGivenBackAreReadNext) {
    StreamConsole c("name\n1 2 A\n\x1ai\nnext\n");
    EXPECT_EQ(console::readLine(), "name");
    std::string data;
    ASSERT_EQ(console::readStandardInput(data), sysio::ReadStatus::Data);
    ASSERT_EQ(data, "1 2 A\n\x1ai\nnext\n");
    console::giveBackStandardInput(std::string_view(data).substr(data.find('\x1a') + 1));
    EXPECT_EQ(console::waitKey(), 'i');
    EXPECT_EQ(console::readLine(), "next");
    EXPECT_EQ(console::waitKey(), 13);
}

TEST(StreamInput, EndOfInputAnswersEnterAndGivesWhatWasRead) {
    StreamConsole c("last line without end");
    EXPECT_EQ(console::readLine(), "last line without end");
    EXPECT_EQ(console::readLine(), "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(console::waitKey(), 13);
    std::string rest;
    EXPECT_EQ(console::readStandardInput(rest), sysio::ReadStatus::End);
    EXPECT_EQ(rest, "");
}

// Report mode has input it must not take: its answers come without reading or echoing.
TEST(StreamInput, ReportModeReadsNothing) {
    StreamConsole c("i\nname\n1 2 A\n");
    c.backend.useReportMode();
    console::write("x");
    EXPECT_EQ(console::waitKey(), 13);
    EXPECT_EQ(console::readLine(), "");
    std::string data;
    EXPECT_EQ(console::readStandardInput(data), sysio::ReadStatus::End);
    EXPECT_EQ(data, "");
    EXPECT_EQ(c.output(), "x");
    EXPECT_EQ(::lseek(c.in.fd, 0, SEEK_CUR), 0) << "standard input was read";
}

TEST(StreamInput, LineInputKeepsAtMost254Characters) {
    std::string longLine(300, 'a');
    std::string utf8Line;
    for (int i = 0; i < 260; ++i) utf8Line += "\xC3\xA1"; // 260 a-acute, two bytes each
    StreamConsole c(longLine + "\n" + utf8Line + "\nnext\n");
    EXPECT_EQ(console::readLine(), std::string(254, 'a'));
    std::string expected;
    for (int i = 0; i < 254; ++i) expected += "\xC3\xA1";
    EXPECT_EQ(console::readLine(), expected);
    EXPECT_EQ(console::readLine(), "next");
}

// Lines longer than a read: line input keeps its 254 characters (of four bytes at most),
// a key wait the first byte; the rest of the line is dropped as it comes, and the next
// line is whole.
TEST(StreamInput, LinesLongerThanAReadKeepTheirStart) {
    const std::string huge(200000, 'a');
    std::string wide; // 300 characters of four bytes
    for (int i = 0; i < 300; ++i) wide += "\xF0\x9F\x98\x80";
    StreamConsole c(huge + "\r\n" + wide + "\n" + "I" + huge + "\n" + "next\r\n" + huge);
    EXPECT_EQ(console::readLine(), std::string(254, 'a'));
    EXPECT_EQ(console::readLine(), wide.substr(0, 254 * 4));
    EXPECT_EQ(console::waitKey(), 'I');
    EXPECT_EQ(console::readLine(), "next");
    EXPECT_EQ(console::readLine(), std::string(254, 'a')); // cut by the end of the input
    EXPECT_EQ(console::waitKey(), 13);
}

TEST(StreamInput, LongInputIsReadInPiecesWithoutLoss) {
    std::string big;
    for (int i = 0; i < 50000; ++i)
        big += std::to_string(i) + " " + std::to_string(i * 7) + " City\n";
    StreamConsole c("name\n" + big);
    EXPECT_EQ(console::readLine(), "name");
    std::string all;
    sysio::ReadStatus r;
    while ((r = console::readStandardInput(all)) == sysio::ReadStatus::Data) {
    }
    EXPECT_EQ(r, sysio::ReadStatus::End);
    EXPECT_EQ(all, big);
}

TEST(StreamInput, FailedReadIsReported) {
    OutputFile out;
    const int notReadable = out.dir.openWriteOnly("unreadable"); // its reads fail
    {
        console::StreamBackend backend(notReadable, out.fd);
        std::string chunk;
        EXPECT_EQ(backend.readStandardInput(chunk), sysio::ReadStatus::Failed);
    }
    ::close(notReadable);
}

// An answer whose read fails is no answer: line input and key waits end the run.
TEST(StreamInput, FailedReadOfAnAnswerThrows) {
    OutputFile out;
    const int notReadable = out.dir.openWriteOnly("unreadable");
    char byte;
    ASSERT_LT(::read(notReadable, &byte, 1), 0);
    const std::string reason = std::strerror(errno);
    for (const bool line : {true, false}) {
        SCOPED_TRACE(line ? "line input" : "key wait");
        console::StreamBackend backend(notReadable, out.fd);
        console::InstalledBackend installed(backend);
        try {
            if (line) {
                console::readLine();
            } else {
                console::waitKey();
            }
            ADD_FAILURE() << "no exception";
        } catch (const console::InputFailed& e) {
            EXPECT_EQ(std::string(e.what()), "a bemenet nem olvashat\u00f3: " + reason);
        }
    }
    ::close(notReadable);
}

#ifndef _WIN32 // a terminal in its own line mode is a POSIX terminal's
// On a terminal in its own line mode the end of a read (Ctrl+D) ends the line it stands in
// and nothing more: the next answer is read as usual. The terminal shows the line end of
// Enter itself, but none for Ctrl+D: the program writes that one. (A file that grows
// stands for the terminal here.)
TEST(LineTerminalInput, EndOfAReadEndsOneLineOnly) {
    InputFile in("first");
    OutputFile out;
    console::LineTerminalBackend backend(in.fd, out.fd);
    console::InstalledBackend installed(backend);
    EXPECT_EQ(console::readLine(), "first");
    EXPECT_EQ(console::waitKey(), 13); // Ctrl+D on an empty line
    console::endLine();
    console::flush();
    EXPECT_EQ(out.contents(), "\n\n");
    EXPECT_EQ(console::cursorRow(), 3);

    in.dir.write("input", "firstsecond\nI\n"); // typed later
    EXPECT_EQ(console::readLine(), "second");
    EXPECT_EQ(console::waitKey(), 'I');
    console::endLine();
    console::flush();
    EXPECT_EQ(out.contents(), "\n\n") << "the terminal's own line ends were written again";
    EXPECT_EQ(console::cursorRow(), 5);
}
#endif

TEST(StreamOutput, LargeOutputIsWrittenCompletely) {
    StreamConsole c("");
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        console::write("Budapest: ");
        console::writeNumber(i);
        console::endLine();
        expected += "Budapest: " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(c.output(), expected);
}

TEST(StreamOutput, OutputIsFlushedBeforeInputIsRead) {
    InputFile in("x\n");
    OutputFile out;
    console::StreamBackend backend(in.fd, out.fd);
    backend.write("A f\xA0jl neve:", 0, console::DataEncoding::Utf8);
    EXPECT_EQ(out.contents(), "");
    backend.readLine();
    EXPECT_EQ(out.contents(), "A fájl neve:"); // the echo waits for the next flush
    backend.flush();
    EXPECT_EQ(out.contents(), "A fájl neve:x\n");
}

// A device that takes `accepted` writes, then refuses every one with ENOSPC.
struct FillingDevice : console::OutputDevice {
    int writeAll(const char* data, std::size_t size) override {
        ++writes;
        if (writes > accepted) return ENOSPC;
        written.append(data, size);
        return 0;
    }
    int accepted = 1;
    int writes = 0;
    std::string written;
};

// The first refused write is thrown with its reason; nothing is tried after it, and the
// flush of a destructor never throws.
TEST(StreamOutput, FirstFailedWriteThrowsAndIsTheLast) {
    FillingDevice device;
    console::OutputBuffer out(device);
    out.appendControl("one\n");
    out.flush();
    out.appendControl("two\n");
    try {
        out.flush();
        ADD_FAILURE() << "no exception";
    } catch (const console::OutputFailed& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string("a kimenet nem \u00edrhat\u00f3: ") + std::strerror(ENOSPC));
    }
    EXPECT_TRUE(out.failed());
    // A long run afterwards fills the buffer many times over without a write.
    for (int i = 0; i < 10000; ++i) out.appendGlyphRun("Budapest: 1200 / 3400, ");
    out.flush();
    out.appendControl("three\n");
    out.flushAtEnd();
    EXPECT_EQ(device.writes, 2);
    EXPECT_EQ(device.written, "one\n");
}

} // namespace
