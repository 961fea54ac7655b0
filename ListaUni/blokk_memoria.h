// Where the list's blocks of nodes get their memory. Tests link a version of their own
// that can refuse, as an exhausted heap would.
#pragma once

#include <cstddef>

// Memory for a block of at least `bajt` bytes, or nullptr when there is none. The
// memory may be larger (a large block is rounded up to whole huge pages); `bajt` then
// tells how large, so the list can use all of it.
void* BlokkMemoria(std::size_t& bajt) noexcept;
void BlokkMemoriaVissza(void* p) noexcept;
