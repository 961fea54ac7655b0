// The system calls of the console and the reader on POSIX: what an open refuses and why,
// and reads and writes on descriptors that another process set to not block.
#include "sysio/file_io.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

using support::Pipe;

TEST(FileIo, OpenTellsWhyThereIsNoFile) {
    TempDir dir;
    const std::string file = dir.write("sub/data.txt", "1 2 A\n");
    const std::string folder = (dir.path() / "sub").string();
    struct Case {
        std::string name;
        int error; // 0: opens
    };
    const Case cases[] = {
        {file, 0},
        {folder + "\\data.txt", ENOENT}, // '\' is a byte of the name
        {folder + "/missing.txt", ENOENT},
        {folder, EISDIR},
        {folder + "/", EISDIR},
        {file + std::string(1, '\0') + "x", ENOENT},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        const sysio::OpenedFile opened = sysio::openForReading(c.name);
        EXPECT_EQ(opened.error, c.error) << c.name;
        EXPECT_EQ(opened.fd >= 0, c.error == 0) << c.name;
        if (opened.fd >= 0) sysio::closeFile(opened.fd);
    }
}

TEST(FileIo, ReadOfADescriptorSetToNotBlockWaitsForTheWriter) {
    Pipe p;
    ASSERT_EQ(::fcntl(p.read, F_SETFL, O_NONBLOCK), 0);
    char bytes[16];
    std::size_t got = 99;
    EXPECT_EQ(sysio::readFile(p.read, bytes, sizeof bytes, got, sysio::WhenEmpty::Return),
              sysio::ReadStatus::Data);
    EXPECT_EQ(got, 0u);

    std::thread writer([&] {
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(::write(p.write, "late", 4), 4);
        p.closeWrite();
    });
    ASSERT_EQ(sysio::readFile(p.read, bytes, sizeof bytes, got), sysio::ReadStatus::Data);
    EXPECT_EQ(std::string(bytes, got), "late");
    writer.join();
    EXPECT_EQ(sysio::readFile(p.read, bytes, sizeof bytes, got), sysio::ReadStatus::End);
}

TEST(FileIo, WriteToADescriptorSetToNotBlockWaitsForRoom) {
    std::signal(SIGPIPE, SIG_IGN);
    Pipe p;
    ASSERT_EQ(::fcntl(p.write, F_SETFL, O_NONBLOCK), 0);
    const std::string block(1 << 20, 'x'); // many times a pipe's buffer
    std::string taken;
    std::thread reader([&] {
        std::this_thread::sleep_for(100ms);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(p.read, buffer, sizeof buffer)) > 0)
            taken.append(buffer, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(sysio::writeAll(p.write, block.data(), block.size()), 0);
    p.closeWrite();
    reader.join();
    EXPECT_EQ(taken.size(), block.size());

    // With a limit to the wait, a reader that takes nothing ends the write; without a
    // reader at all the write fails.
    Pipe stalled;
    ASSERT_EQ(::fcntl(stalled.write, F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(sysio::writeAll(stalled.write, block.data(), block.size(), 10), EAGAIN);
    stalled.closeRead();
    EXPECT_EQ(sysio::writeAll(stalled.write, "x", 1), EPIPE);
}

// A handler installed without SA_RESTART (as the terminal's are, so that a wait looks at
// what came) makes a write blocked on a full pipe or terminal fail with EINTR, or end
// short; on a descriptor set to not block, the wait for room fails with EINTR (poll is
// never restarted). Either way the write goes on where it was, to the last byte.
std::atomic<int> interruptions = 0;
extern "C" void countInterruption(int) {
    ++interruptions;
}

TEST(FileIo, WriteInterruptedByASignalGoesOn) {
    struct sigaction counting {};
    counting.sa_handler = countInterruption;
    sigemptyset(&counting.sa_mask);
    counting.sa_flags = 0; // no SA_RESTART
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &counting, &previous), 0);
    std::string block(4 << 20, '\0'); // many times a pipe's buffer
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 23);
    for (const bool notBlocking : {false, true}) {
        SCOPED_TRACE(notBlocking ? "set to not block" : "blocking");
        Pipe p;
        if (notBlocking) {
            ASSERT_EQ(::fcntl(p.write, F_SETFL, O_NONBLOCK), 0);
        }
        int result = -1;
        std::thread writer([&] {
            result = sysio::writeAll(p.write, block.data(), block.size());
            p.closeWrite();
        });
        interruptions = 0;
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(50ms); // the pipe is full: the write waits
            ASSERT_EQ(::pthread_kill(writer.native_handle(), SIGUSR1), 0);
        }
        std::string taken;
        char buffer[65536];
        for (ssize_t n; (n = ::read(p.read, buffer, sizeof buffer)) > 0;)
            taken.append(buffer, static_cast<std::size_t>(n));
        writer.join();
        EXPECT_EQ(interruptions, 5);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(taken == block) << "every byte once, in order";
    }
    ::sigaction(SIGUSR1, &previous, nullptr);
}

// A short regular file opened to be read ahead is opened without waiting (a pipe put in
// its name's place after the look cannot hold the thread); anything else is not opened at
// all, nor a file whose size reads 0.
TEST(FileIo, OpenRegularFileOpensOnlyShortRegularFilesAndNeverWaits) {
    TempDir dir;
    const std::string file = dir.write("data.txt", "1 2 A\n");
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const sysio::OpenedFile opened = sysio::openRegularFile(file, 1 << 20);
    ASSERT_GE(opened.fd, 0);
    EXPECT_EQ(opened.size, 6u);
    EXPECT_NE(::fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0);
    sysio::closeFile(opened.fd);
    for (const std::string& name : {fifo, dir.write("empty.txt", ""), dir.path().string(),
                                    std::string("/proc/self/status"), file + ".none"}) {
        const sysio::OpenedFile none = sysio::openRegularFile(name, 1 << 20);
        EXPECT_EQ(none.fd, -1) << name;
        if (none.fd >= 0) sysio::closeFile(none.fd);
    }
    EXPECT_EQ(sysio::openRegularFile(file, 5).fd, -1) << "larger than the largest";
}

} // namespace
