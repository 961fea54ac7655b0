// How the program's reads of chosen files go, for the targets that run it on real
// descriptors: short reads of sizes the fuzzer picks, and a failing read at an offset it
// picks; or, for a file that stands for a terminal, the lines typed on it. The targets
// that use it are linked with `-Wl,--wrap=read`, so every read(2) the program's code
// makes comes here first (read_plan.cpp), from any thread; reads of any other file go on
// to the system unchanged. Linux only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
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

// What a terminal in its own line mode gives each read: a typed line with its line feed,
// or what was typed before a Ctrl+D without one, nothing for a Ctrl+D on an empty line.
struct TypedLines {
    std::vector<std::string> reads; // each at most 4095 bytes, as a terminal keeps
    // The read of this number fails (EIO), as on a terminal that went away, and every
    // read after it; once the reads are used up, every read finds nothing (a Ctrl+D
    // each), unless this is their number.
    std::optional<std::size_t> failAt;
    // Called before each read, so that a target can note what was written by then.
    std::function<void()> beforeRead;
};

// Applies `plan` to every read of the file behind fd (whatever descriptor reads it)
// until clearReadPlans; returns the plan's number.
int planReads(int fd, ReadPlan plan);
// The reads of the file behind fd are these typed lines instead (its bytes are never
// read), until clearReadPlans.
void typeLines(int fd, TypedLines lines);
void clearReadPlans();
// How far into its file the reads under that plan have come: bytes handed out so far.
std::size_t bytesHandedOut(int plan);
// Whether the planned failure has happened.
bool failureHappened(int plan);

} // namespace fuzz
