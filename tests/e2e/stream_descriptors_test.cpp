// Runs of the real program in stream mode (and batch mode) whose standard streams are out
// of the ordinary: output that cannot be written, input that is closed, comes in pieces or
// does not block, and data files that block. What the program cannot work with ends it with exit
// code 2 and a line on the error output; everything else gives the whole run.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/program_run.h"
#include "support/shown_texts.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using support::kClosed;
using support::Pipe;
using support::ProgramRun;

using namespace shown::stream; // the texts as the stream shows them
using shown::kLiviMost, shown::kLiviTotal, shown::kLokiMost, shown::kLokiTotal, shown::kWhere;

std::string outputFailure(int error) {
    return "tally: " + shown::kCannotWrite + std::strerror(error) + "\n";
}

// Writes every byte, blocking; false once nobody reads any more.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

class StreamDescriptorsTest : public testing::Test {
  protected:
    // A writer into a pipe whose reader is gone gets EPIPE instead of the signal.
    StreamDescriptorsTest() { std::signal(SIGPIPE, SIG_IGN); }
    ~StreamDescriptorsTest() override {
        for (int fd : opened_) ::close(fd);
    }

    // A descriptor of the test's, closed at the end (a name inside the scratch folder or
    // an absolute path).
    int open(const std::string& name, int flags) {
        const std::filesystem::path path = dir.path() / name; // an absolute name stays
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot open " + path.string());
        opened_.push_back(fd);
        return fd;
    }
    int input(const std::string& bytes) { return open(dir.write(".input", bytes), O_RDONLY); }
    int outputFile() { return open(".output", O_WRONLY | O_CREAT | O_TRUNC); }

    support::Started start(int in, int out, const support::Setup& setup = {}) {
        return support::startWith(TALLY_BIN, dir.path(), in, out,
                                  open(".errors", O_WRONLY | O_CREAT | O_TRUNC), setup);
    }
    ProgramRun finish(support::Started& s, std::chrono::seconds deadline = 30s) {
        ProgramRun r;
        r.end = support::finish(s, deadline);
        r.output = dir.read(".output");
        r.errors = dir.read(".errors");
        return r;
    }
    // True once the output file holds `text`; false when it did not come in time.
    bool outputShows(const std::string& text, std::chrono::milliseconds limit = 5s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (dir.read(".output").find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    TempDir dir;

  private:
    std::vector<int> opened_;
};

// The program stops at the first write that fails: the data file named first is a FIFO
// without a writer, which a program going on would wait at for ever.
TEST_F(StreamDescriptorsTest, OutputThatCannotBeWrittenEndsWithExitCode2) {
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;
        bool closed; // standard output closed, else /dev/full
        int error;
    };
    for (const Case& c : {Case{"/dev/full", false, ENOSPC}, Case{"closed", true, EBADF}}) {
        SCOPED_TRACE(c.what);
        const int out = c.closed ? kClosed : open("/dev/full", O_WRONLY);
        support::Started s = start(input("fifo\nn\n\n\n\n"), out);
        const ProgramRun r = finish(s, 10s);
        ASSERT_FALSE(r.end.timedOut) << "went on after the failed write";
        ASSERT_TRUE(r.end.exited) << "signal " << r.end.signal;
        EXPECT_EQ(r.end.exitCode, 2);
        EXPECT_EQ(r.errors, outputFailure(c.error));
    }
}

// Everything but the first prompt is written at the end of the run, after the session
// has done its work: a failure there is reported all the same.
TEST_F(StreamDescriptorsTest, FailureOfTheLastWriteIsReported) {
    dir.write("data.txt", "1 2 A\n");
    const std::string answers = "data.txt\nn\n\n\n\n";
    support::Started whole = start(input(answers), outputFile());
    const ProgramRun full = finish(whole);
    ASSERT_EQ(full.end.exitCode, 0);
    ASSERT_NE(full.output.find(kMaximaTitle), std::string::npos);

    support::Setup limited;
    limited.fileSizeLimit = static_cast<long long>(full.output.size()) - 1;
    support::Started s = start(input(answers), outputFile(), limited);
    const ProgramRun r = finish(s);
    ASSERT_TRUE(r.end.exited) << "signal " << r.end.signal;
    EXPECT_EQ(r.end.exitCode, 2);
    EXPECT_EQ(r.errors, outputFailure(EFBIG));
    EXPECT_EQ(r.output, full.output.substr(0, full.output.size() - 1));
}

// As any filter in a pipeline (tally | head): the reader gone, the signal ends it.
TEST_F(StreamDescriptorsTest, BrokenPipeEndsTheProgramBySigpipe) {
    Pipe out;
    out.closeRead();
    support::Started s = start(input("\n1 2 A\n"), out.write);
    const ProgramRun r = finish(s);
    ASSERT_FALSE(r.end.timedOut);
    EXPECT_TRUE(r.end.signalled);
    EXPECT_EQ(r.end.signal, SIGPIPE);
    EXPECT_EQ(r.errors, "");
}

TEST_F(StreamDescriptorsTest, ClosedInputSaysThereIsNone) {
    support::Started s = start(kClosed, outputFile());
    const ProgramRun r = finish(s);
    ASSERT_TRUE(r.end.exited) << "signal " << r.end.signal;
    EXPECT_EQ(r.end.exitCode, 2);
    EXPECT_EQ(r.errors, "tally: nincs bemenet\n");
}

// Standard input as the data file ends at byte 26, and the dialogue answers come from
// what follows it, however the pieces of the input reach the program: with the mark, in
// a later read or in the same one.
TEST_F(StreamDescriptorsTest, ByteTwentySixEndsStandardInputWhateverTheReads) {
    dir.write("more.txt", "3 4 B\n");
    const std::string rest = "i\nmore.txt\nn\n";
    const std::string after = kPrompt + "more.txt\n" + kQuestion + kListTitle;
    struct Case {
        const char* what;
        std::string data; // the empty name, then records up to the mark
        std::string expected;
    };
    const Case cases[] = {
        {"records", "\n1 2 A\n\x1a",
         kHeader + kPrompt + "\n" + kQuestion + after + " A: 1 / 2\n B: 3 / 4\n" + kTotalsTitle +
             kLokiTotal + "4\n" + kLiviTotal + "6\n" + kMaximaTitle + kLokiMost + "3" + kWhere +
             " B\n" + kLiviMost + "4" + kWhere + " B\n"},
        {"no records", "\n\x1a",
         kHeader + kPrompt + "\n" + kRemark + kQuestion + after + " B: 3 / 4\n" + kTotalsTitle +
             kLokiTotal + "3\n" + kLiviTotal + "4\n" + kMaximaTitle + kLokiMost + "3" + kWhere +
             " B\n" + kLiviMost + "4" + kWhere + " B\n"},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.data + rest;
        // Where the input is cut into two writes: nowhere, right after the mark, right
        // before it, and after the first byte.
        for (std::size_t cut : {bytes.size(), c.data.size(), c.data.size() - 1, std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
            Pipe in;
            support::Started s = start(in.read, outputFile());
            in.closeRead();
            std::thread writer([&] {
                writeAll(in.write, std::string_view(bytes).substr(0, cut));
                std::this_thread::sleep_for(200ms); // the program reads the first piece alone
                writeAll(in.write, std::string_view(bytes).substr(cut));
                in.closeWrite();
            });
            const ProgramRun r = finish(s);
            writer.join();
            ASSERT_TRUE(r.end.exited) << "signal " << r.end.signal;
            EXPECT_EQ(r.end.exitCode, 0) << r.errors;
            EXPECT_EQ(r.output, c.expected);
        }
    }
}

// A data file that blocks, on its open (a FIFO without a writer) or on its first read (a
// FIFO with a silent writer): the typed name is out before the program waits there.
TEST_F(StreamDescriptorsTest, NameIsShownBeforeADataFileBlocks) {
    for (const bool writerFirst : {false, true}) {
        SCOPED_TRACE(writerFirst ? "blocks on the first read" : "blocks on the open");
        const std::string fifo = (dir.path() / ("fifo" + std::to_string(writerFirst))).string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opened for reading and writing, the test's end waits for nobody.
        int writer = writerFirst ? ::open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
        support::Started s = start(input(fifo + "\nn\n\n\n\n"), outputFile());
        EXPECT_TRUE(outputShows(kPrompt + fifo + "\n")) << dir.read(".output");
        // Without blocking: the open succeeds once the program has its end open.
        for (int tries = 0; writer < 0 && tries < 500; ++tries) {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) std::this_thread::sleep_for(10ms);
        }
        ASSERT_GE(writer, 0) << "the program never opened the FIFO";
        EXPECT_TRUE(writeAll(writer, "1 2 A\n"));
        ::close(writer); // the last writer: the program reads the end of the data
        const ProgramRun r = finish(s);
        ASSERT_TRUE(r.end.exited) << "signal " << r.end.signal;
        EXPECT_EQ(r.end.exitCode, 0) << r.errors;
        EXPECT_NE(r.output.find(kListTitle + " A: 1 / 2\n"), std::string::npos) << r.output;
    }
}

// Standard input or output set to not block by another process (a shared descriptor):
// the program waits for the other side as with a blocking one. The writer pauses between
// the answers; the reader starts late, when the output has filled the pipe.
TEST_F(StreamDescriptorsTest, NonBlockingInputWaitsForTheWriter) {
    dir.write("data.txt", "1 2 A\n");
    Pipe in;
    ASSERT_EQ(::fcntl(in.read, F_SETFL, O_NONBLOCK), 0);
    support::Started s = start(in.read, outputFile());
    in.closeRead();
    std::thread writer([&] {
        for (std::string_view piece : {"data.txt\n", "i\n", "\n", "5 6 B\n"}) {
            std::this_thread::sleep_for(100ms);
            writeAll(in.write, piece);
        }
        in.closeWrite();
    });
    const ProgramRun r = finish(s);
    writer.join();
    ASSERT_TRUE(r.end.exited) << "signal " << r.end.signal;
    EXPECT_EQ(r.end.exitCode, 0) << r.errors;
    EXPECT_EQ(r.output, kHeader + kPrompt + "data.txt\n" + kQuestion + kPrompt + "\n" + kQuestion +
                            kListTitle + " A: 1 / 2\n B: 5 / 6\n" + kTotalsTitle + kLokiTotal +
                            "6\n" + kLiviTotal + "8\n" + kMaximaTitle + kLokiMost + "5" + kWhere +
                            " B\n" + kLiviMost + "6" + kWhere + " B\n");
}

// Batch mode reads "-" from such an input in the same way: a writer that is late is
// waited for, not taken for a failed read.
TEST_F(StreamDescriptorsTest, NonBlockingInputOfBatchModeWaitsForTheWriter) {
    Pipe in;
    ASSERT_EQ(::fcntl(in.read, F_SETFL, O_NONBLOCK), 0);
    support::Setup setup;
    setup.args = {"--format", "csv", "-"};
    support::Started s = start(in.read, outputFile(), setup);
    in.closeRead();
    std::thread writer([&] {
        std::this_thread::sleep_for(300ms);
        writeAll(in.write, "5 6 B\n1 2 A\n");
        in.closeWrite();
    });
    const ProgramRun r = finish(s);
    writer.join();
    ASSERT_TRUE(r.end.exited) << "signal " << r.end.signal;
    EXPECT_EQ(r.end.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.output, "city,loki,liverpool\r\nA,1,2\r\nB,5,6\r\n");
}

// The output goes through short writes: the pipe's reader comes late, once the pipe is
// full, and then takes a page only whenever the pipe is full again, so that every write
// finds room for a page at most, until the program has ended. The output is the same,
// byte for byte, as the same run's output into a plain file.
TEST_F(StreamDescriptorsTest, NonBlockingOutputWaitsForTheReader) {
    constexpr int kRecords = 20000; // a list many times the size of a pipe's buffer
    std::string records;
    for (int i = 0; i < kRecords; ++i) records += "1 1 C" + std::to_string(100000 + i) + "\n";
    dir.write("data.txt", records);
    const std::string answers = "data.txt\nn\n";
    support::Started plain = start(input(answers), outputFile());
    const ProgramRun intoAFile = finish(plain);
    ASSERT_EQ(intoAFile.end.exitCode, 0) << intoAFile.errors;
    ASSERT_NE(intoAFile.output.find(" C119999: 1 / 1\n" + kTotalsTitle), std::string::npos);

    Pipe out;
    ASSERT_EQ(::fcntl(out.write, F_SETFL, O_NONBLOCK), 0);
    const int capacity = ::fcntl(out.read, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    ASSERT_GT(intoAFile.output.size(), 4u * static_cast<std::size_t>(capacity));
    support::Started s = start(input(answers), out.write);
    out.closeWrite();
    std::string output;
    bool wasFull = false; // the pipe was full at least once
    std::thread reader([&] {
        // Full: less room than a page, which the pieces of a write come in; or no more
        // coming for a while, since a pipe holds its bytes in pages and a write can find
        // every page taken, some of them only in part, with more than a page left free.
        const int full = capacity - PIPE_BUF;
        const auto until = std::chrono::steady_clock::now() + 30s;
        // False once the time is up (the program hangs: the test ends without it).
        auto fullOrEnded = [&] {
            int before = -1;
            int still = 0; // milliseconds without a change
            for (;;) {
                int queued = 0;
                if (::ioctl(out.read, FIONREAD, &queued) == 0 &&
                    (queued >= full || (queued > 0 && queued == before && ++still >= 50))) {
                    wasFull = true;
                    return true;
                }
                if (queued != before) still = 0;
                before = queued;
                pollfd ended{s.pidfd, POLLIN, 0};
                if (::poll(&ended, 1, 0) != 0) return true;
                if (std::chrono::steady_clock::now() > until) return false;
                std::this_thread::sleep_for(1ms);
            }
        };
        char page[PIPE_BUF];
        ssize_t n = 0;
        while (fullOrEnded() && (n = ::read(out.read, page, sizeof page)) > 0)
            output.append(page, static_cast<std::size_t>(n));
    });
    reader.join(); // the program has ended: reaped only now, its descriptor open till then
    const support::Finished end = support::finish(s, 30s);
    ASSERT_TRUE(end.exited) << "signal " << end.signal;
    EXPECT_EQ(end.exitCode, 0) << dir.read(".errors");
    EXPECT_TRUE(wasFull) << "the reader did not come late";
    EXPECT_EQ(output.size(), intoAFile.output.size());
    EXPECT_TRUE(output == intoAFile.output) << "the output differs from the plain file's";
}

// Batch mode's text reports into a full disk, a short output (written at the end) and a
// long one (the first block fails in the list): exit code 2 and the reason.
TEST_F(StreamDescriptorsTest, BatchTextIntoAFullDiskEndsWithExitCode2) {
    std::string records;
    for (int i = 0; i < 5000; ++i) records += "1 1 C" + std::to_string(100000 + i) + "\n";
    dir.write("long.txt", records);
    dir.write("short.txt", "1 2 A\n");
    for (const char* file : {"short.txt", "long.txt"}) {
        SCOPED_TRACE(file);
        support::Setup setup;
        setup.args = {file};
        support::Started s = start(input(""), open("/dev/full", O_WRONLY), setup);
        const ProgramRun r = finish(s);
        ASSERT_TRUE(r.end.exited) << "signal " << r.end.signal;
        EXPECT_EQ(r.end.exitCode, 2);
        EXPECT_EQ(r.errors, outputFailure(ENOSPC));
    }
}

} // namespace
