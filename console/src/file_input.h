// Reading from a file descriptor, one file per system (file_input_posix.cpp).
#pragma once

#include <cstddef>

namespace console {

enum class ReadStatus { Data, End, Failed };

// Reads what is there, up to `size` bytes, waiting for some when there is none yet (also
// on a descriptor set to not block). Interrupted calls are retried. `got` is the count
// for Data.
ReadStatus readFromFile(int fd, char* into, std::size_t size, std::size_t& got);

} // namespace console
