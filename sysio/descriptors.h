// What each system does its own way for the standard descriptors, under the one body of
// standard_streams.cpp.
#pragma once

namespace sysio {

bool isOpen(int fd);
// Puts the null device on fd (closed, or to be replaced), open for writing or reading.
void putNullDeviceOn(int fd, bool forWriting);

} // namespace sysio
