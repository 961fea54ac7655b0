// The descriptor the reader opens a data file with, on POSIX systems.
#include <gtest/gtest.h>

#include <fcntl.h>

#include "canned_input.h"
#include "support/temp_dir.h"
#include "tally/datafile.h"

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

} // namespace
