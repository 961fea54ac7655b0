// The three standard descriptors as the session finds them, one file per system
// (standard_streams_posix.cpp).
#pragma once

namespace console {

// A closed standard descriptor would be taken by the next file the program opens (a data
// file as standard output, say). So a closed output throws OutputFailed and a closed input
// a std::runtime_error that says there is no input; a closed error output is given the
// null device, where messages are lost as they would be anyway.
void checkStandardStreams();

// Standard input and output carry the bytes as they are: on Windows binary descriptors
// (no CR LF for LF, no end of input at byte 26), and with the output on a console its
// code page UTF-8, given back by releaseByteStreams. Nothing to do on POSIX.
void useByteStreams();
void releaseByteStreams();

} // namespace console
