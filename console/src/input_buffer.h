// One buffer in front of an input descriptor, shared by line input, key waits and
// standard input as a data file, so none of them loses what another read ahead.
#pragma once

#include <cstddef>
#include <string>

namespace console {

struct InputBuffer {
    int fd = 0;
    std::string data; // bytes read: [pos, data.size()) not consumed yet
    std::size_t pos = 0;
    bool ended = false;  // the descriptor reported its end
    bool failed = false; // the last read failed
};

// Reads one more block; false at the end of input or on a failure (see the flags).
bool readMoreInput(InputBuffer& in);

} // namespace console
