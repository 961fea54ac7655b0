// How the program's writes to a chosen file go, for the targets that run it on real
// descriptors: the write that would put the byte at an offset the fuzzer picks fails
// instead, with the reason it picks, and so does every write after it (a full disk, a
// reader gone); what lies before that offset is written. The targets that use it are
// linked with `-Wl,--wrap=write`, so every write(2) of the program's code comes here first
// (write_plan.cpp); writes to any other file go on to the system unchanged. Linux only.
#pragma once

#include <cstddef>

namespace fuzz {

// Makes the writes to the file behind fd fail from byte `failAt` on, with `error`, until
// clearWritePlan.
void planWrites(int fd, std::size_t failAt, int error);
void clearWritePlan();
// Whether a planned write has failed.
bool writeFailed();

} // namespace fuzz
