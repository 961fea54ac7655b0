#include <algorithm>
#include <climits>
#include <io.h>

#include "console/src/file_input.h"

namespace console {

// The runtime's read gives 0 at the end of a file and for a pipe whose writer is gone;
// there are no interrupted calls and no descriptors that do not block.
ReadStatus readFromFile(int fd, char* into, std::size_t size, std::size_t& got) {
    const auto asked = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
    const int n = ::_read(fd, into, asked);
    if (n < 0) return ReadStatus::Failed;
    if (n == 0) return ReadStatus::End;
    got = static_cast<std::size_t>(n);
    return ReadStatus::Data;
}

} // namespace console
