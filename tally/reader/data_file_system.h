// The system calls of the reader, one file per system (data_file_system_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tally {

// Opens the existing file of this name read-only: a descriptor, or -1 when there is no
// such file, it cannot be opened, or it is a folder. Both '/' and '\' separate folders.
// The name holds no NUL byte.
int openDataFileByName(std::string_view name);
// Reads up to `size` bytes (interrupted calls retried): the count, 0 at the end of the
// file, -1 when the read failed.
std::ptrdiff_t readDataFile(int fd, unsigned char* into, std::size_t size);
// Bytes from the read position to the end of a regular file; false when that is unknown
// (not a regular file).
bool bytesLeftInDataFile(int fd, std::uint64_t& left);
void closeDataFileDescriptor(int fd);

} // namespace tally
