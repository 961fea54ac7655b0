// How the program's reads of chosen files go, for the targets that run it on real
// descriptors: short reads of sizes the fuzzer picks, and a failing read at an offset it
// picks. The targets that use it are linked with `-Wl,--wrap=read`, so every read(2) the
// program's code makes comes here first (read_plan.cpp), from any thread; reads of any
// other file go on to the system unchanged. Linux only.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace fuzz {

struct ReadPlan {
    // Bytes each read gives at most, one after another and then again from the first;
    // empty: as many as asked for.
    std::vector<std::size_t> pieces;
    // The read that would take the byte at this offset fails (EIO) instead; the reads
    // after it find the end, as on a connection that was reset.
    std::optional<std::size_t> failAt;
    // Or every such read fails, as at a bad spot on a disk: the same for every open of
    // the file, so batch mode's threads that read files ahead meet it as the merge would.
    bool failsEveryTime = false;
};

// Applies `plan` to every read of the file behind fd (whatever descriptor reads it)
// until clearReadPlans; returns the plan's number.
int planReads(int fd, ReadPlan plan);
void clearReadPlans();
// How far into its file the reads under that plan have come: bytes handed out so far.
std::size_t bytesHandedOut(int plan);
// Whether the planned failure has happened.
bool failureHappened(int plan);

} // namespace fuzz
