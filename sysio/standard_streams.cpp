#include "sysio/descriptors.h"
#include "sysio/file_io.h"

namespace sysio {

namespace {

constexpr int kInput = 0;
constexpr int kOutput = 1;
constexpr int kError = 2;

// Which standard descriptors reserveStandardStreams found closed.
bool closedAtStart[3] = {};

} // namespace

void reserveStandardStreams() {
    // Each one below fd is open by now, so the null device, the lowest free descriptor,
    // takes fd's place; the other way round, so that a read or write still fails.
    for (int fd = kInput; fd <= kError; ++fd) {
        if (isOpen(fd)) continue;
        closedAtStart[fd] = true;
        putNullDeviceOn(fd, fd == kInput);
    }
}

StandardStreams checkStandardStreams() {
    if (!isOpen(kError)) putNullDeviceOn(kError, true);
    if (closedAtStart[kOutput] || !isOpen(kOutput)) return StandardStreams::OutputClosed;
    if (closedAtStart[kInput] || !isOpen(kInput)) return StandardStreams::InputClosed;
    return StandardStreams::Open;
}

} // namespace sysio
