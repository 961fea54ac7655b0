// The system calls that read and write descriptors, for the console and the data file
// reader alike, one file per system (file_io_posix.cpp, win32_file_io.cpp).
// Descriptors are the C runtime's on Windows, so both systems share this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sysio {

enum class ReadStatus : std::uint8_t { Data, End, Failed };

// What a read does when a descriptor set to not block (by another process sharing it)
// has nothing yet.
enum class WhenEmpty : std::uint8_t {
    Wait,   // waits until it has input: a late writer is neither the end nor a failure
    Return, // gives Data with nothing read, for a caller that waits in its own way (and
            // so also looks at what interrupted it)
};

// Reads what is there, up to `size` bytes; `got` is the count for Data. Interrupted
// calls are retried (but see WhenEmpty::Return). After Failed, errno tells why.
ReadStatus readFile(int fd, void* into, std::size_t size, std::size_t& got,
                    WhenEmpty whenEmpty = WhenEmpty::Wait);

// Reads up to `size` bytes of a regular file from byte `offset` on, so that several
// threads may read one file at once; `got` is the count for Data, End at or past the
// file's end. After Failed, errno tells why. On POSIX the read position does not move;
// on Windows it does.
ReadStatus readFileAt(int fd, void* into, std::size_t size, std::uint64_t offset, std::size_t& got);

// Writes every byte: short writes are continued, interrupted calls retried, and while a
// descriptor set to not block is full the write waits for room, at most `waitLimitMs` at
// a time when that is not negative (then EAGAIN). Returns 0, or the errno of the write
// that failed; a write that takes nothing is EIO, as it would never end. Async-signal-
// safe on POSIX.
int writeAll(int fd, const char* data, std::size_t size, int waitLimitMs = -1);
// The errno a write failed with, in the POSIX sense; to be called at once after the
// failure. On Windows the C runtime reports a pipe whose reader has gone as EINVAL: that
// is EPIPE here. On POSIX the error as it is.
int failedWriteReason(int error);

// An opened file, or the reason there is none.
struct OpenedFile {
    int fd = -1;
    int error = 0; // the errno when fd is -1
    // The size of a regular file when it was opened; 0 when unknown or empty (a system
    // file may show 0 and still hold bytes).
    std::uint64_t size = 0;
};
// Opens the existing file of this name for reading, its bytes as they are; the descriptor
// is never the process's controlling terminal and never inherited by a child. A folder is
// no data file (EISDIR), and a name with a NUL byte names none (ENOENT). On POSIX the name
// is the file's as given ('\' is a byte of it); on Windows the name is UTF-8 (anything
// else names no file) and '/' and '\' both separate folders.
OpenedFile openForReading(std::string_view name);
// The same for a regular file of more than 0 and at most `largest` bytes only, looked at
// before it is opened, so that nothing else is ever opened (a pipe's writer would see a
// reader), and opened without waiting, so that a pipe put in the name's place after the
// look cannot hold the caller. For anything else, and when the open fails, nothing is open
// (fd -1, error 0), and openForReading tells what the name is when its turn comes. The
// size may read 0 for a file that holds bytes (a system file): such a file is left too.
OpenedFile openRegularFile(std::string_view name, std::uint64_t largest);
// Bytes from the read position to the end of a regular file; false when that is unknown
// (not a regular file). A file cut while it is read has none left.
bool bytesLeftInFile(int fd, std::uint64_t& left);
void closeFile(int fd);
// Whether the descriptor is a terminal (on Windows a console; the null device is none).
bool isTerminal(int fd);

// A closed standard descriptor would be taken by the next file the program opens, on any
// thread (a data file read as standard input, say). So before anything is opened, each of
// the three that is closed is given the null device the other way round (standard input
// for writing, the outputs for reading): a read of standard input and a write to an output
// still fail as on a closed descriptor (EBADF), and the descriptor is remembered as closed.
void reserveStandardStreams();
// For the dialogue, which needs both: whether standard output, then standard input, is
// closed (closed at the start, or now). A closed error output is given the null device,
// where messages are lost as they would be anyway.
enum class StandardStreams : std::uint8_t { Open, OutputClosed, InputClosed };
StandardStreams checkStandardStreams();
// Standard input and output carry the bytes as they are: on Windows binary descriptors
// (no CR LF for LF, no end of input at byte 26). Nothing to do on POSIX.
void useBinaryStandardStreams();

} // namespace sysio
