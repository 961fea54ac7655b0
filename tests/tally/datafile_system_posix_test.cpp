// The descriptor the reader opens a data file with, and a pipe read as a data file, on
// POSIX systems.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <vector>

#include "canned_input.h"
#include "support/temp_dir.h"
#include "tally/reader/datafile.h"

namespace {

using namespace tally;

TEST(DataFileSystem, OpensReadOnlyAndClosesItsDescriptor) {
    TempDir dir;
    CannedInput noInput;
    DataFile F;
    openDataFile(F, dir.write("ro.txt", "1 2 A\n"), noInput);
    ASSERT_EQ(fetchError(F), kNoError);
    const int fd = F.fd;
    ASSERT_GE(fd, 0);
    const int flags = ::fcntl(fd, F_GETFL);
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    closeDataFile(F);
    EXPECT_FALSE(F.isOpen);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // the descriptor is gone
}

// A short read is the end of the data only for a regular file that has reached the size it
// had at its open: a pipe whose writer pauses between two records is read on to its end.
TEST(DataFileSystem, PipeIsReadToTheEndAcrossItsWritersPause) {
    TempDir dir;
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "1 2 First\n", 10), 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(::write(fd, "3 4 Second\n", 11), 11);
        ::close(fd);
    });
    CannedInput noInput;
    DataFile F;
    openDataFile(F, fifo, noInput);
    ASSERT_EQ(fetchError(F), kNoError);
    std::vector<std::string> cities;
    while (!atEndOfData(F)) {
        const TElem E = readRecord(F);
        ASSERT_EQ(fetchError(F), kNoError);
        cities.emplace_back(E.Varos.bytes, E.Varos.length);
    }
    writer.join();
    closeDataFile(F);
    EXPECT_EQ(cities, (std::vector<std::string>{" First", " Second"}));
}

} // namespace
