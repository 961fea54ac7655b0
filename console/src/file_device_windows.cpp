// Output to a file descriptor of the C runtime on Windows (opened or set binary by its
// owner, so nothing is translated).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <io.h>

#include "console/src/output_buffer.h"

namespace console {

int FileDevice::writeAll(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(size - done, INT_MAX));
        const int n = ::_write(fd_, data + done, chunk);
        if (n < 0) return errno;
        if (n == 0) return EIO; // a write of nothing would never end
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace console
