// Where the list's blocks of nodes get their memory. Tests link a version of their own
// that can refuse, as an exhausted heap would.
#pragma once

#include <cstddef>

// Memory for a block of `bytes` bytes, or nullptr when there is none.
void* blockMemory(std::size_t bytes) noexcept;
void releaseBlockMemory(void* p) noexcept;
