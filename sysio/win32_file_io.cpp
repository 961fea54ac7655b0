// The descriptors of the C runtime on Windows. Its read gives 0 at the end of a file and
// for a pipe whose writer is gone; there are no interrupted calls and no descriptors that
// do not block. File names are UTF-8 (typed on the console they arrive as UTF-16 and are
// kept as UTF-8), so a file is opened through the wide-character functions.
#include "sysio/file_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>

#include <windows.h>

#include "sysio/descriptors.h"

namespace sysio {

namespace {

// The UTF-16 of a valid UTF-8 name; false for anything else.
bool wideName(std::string_view name, std::wstring& wide) {
    if (name.empty() || name.size() > INT_MAX) return false;
    const int size = static_cast<int>(name.size());
    const int n =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    if (n <= 0) return false;
    wide.assign(static_cast<std::size_t>(n), L'\0');
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(),
                                 n) == n;
}

} // namespace

ReadStatus readFile(int fd, void* into, std::size_t size, std::size_t& got, WhenEmpty) {
    const auto asked = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
    const int n = ::_read(fd, into, asked);
    if (n < 0) return ReadStatus::Failed;
    if (n == 0) return ReadStatus::End;
    got = static_cast<std::size_t>(n);
    return ReadStatus::Data;
}

// ReadFile at an offset. On a handle opened for plain reads it moves the file's position
// too: on Windows this is no read for a file that is also read in order.
ReadStatus readFileAt(int fd, void* into, std::size_t size, std::uint64_t offset,
                      std::size_t& got) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return ReadStatus::Failed;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(size, INT_MAX));
    if (!::ReadFile(handle, into, asked, &n, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return ReadStatus::End;
        errno = EIO;
        return ReadStatus::Failed;
    }
    if (n == 0) return ReadStatus::End;
    got = n;
    return ReadStatus::Data;
}

int writeAll(int fd, const char* data, std::size_t size, int) {
    std::size_t done = 0;
    while (done < size) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(size - done, INT_MAX));
        const int n = ::_write(fd, data + done, chunk);
        if (n < 0) return failedWriteReason(errno);
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The system's error is still that of the failed write. A pipe whose reading end is closed
// gives ERROR_NO_DATA (wine: ERROR_PIPE_NOT_CONNECTED; ERROR_BROKEN_PIPE for some
// kinds of pipe), which the C runtime turns into EINVAL.
int failedWriteReason(int error) {
    switch (::GetLastError()) {
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_BROKEN_PIPE:
        return EPIPE;
    default:
        return error;
    }
}

OpenedFile openForReading(std::string_view name) {
    std::wstring path;
    if (name.find('\0') != std::string_view::npos || !wideName(name, path)) return {-1, ENOENT};
    std::replace(path.begin(), path.end(), L'/', L'\\');
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        // The system refuses to open a folder this way ("Permission denied"); say what it is.
        const int error = errno;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        const bool folder =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return {-1, error == EACCES && folder ? EISDIR : error};
    }
    // The system does not open a folder this way; should it, it is no data file either.
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
        const int error = (info.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : errno;
        ::_close(fd);
        return {-1, error};
    }
    const bool regular = (info.st_mode & _S_IFMT) == _S_IFREG;
    return {fd, 0, regular ? static_cast<std::uint64_t>(info.st_size) : 0};
}

OpenedFile openRegularFile(std::string_view name, std::uint64_t largest) {
    std::wstring path;
    if (name.find('\0') != std::string_view::npos || !wideName(name, path)) return {};
    std::replace(path.begin(), path.end(), L'/', L'\\');
    struct _stat64 info {};
    if (::_wstat64(path.c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG ||
        info.st_size <= 0 || static_cast<std::uint64_t>(info.st_size) > largest)
        return {};
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return {};
    return {fd, 0, static_cast<std::uint64_t>(info.st_size)};
}

bool bytesLeftInFile(int fd, std::uint64_t& left) {
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
    const __int64 offset = ::_lseeki64(fd, 0, SEEK_CUR);
    left =
        offset < 0 || offset > info.st_size ? 0 : static_cast<std::uint64_t>(info.st_size - offset);
    return true;
}

void closeFile(int fd) {
    ::_close(fd);
}

// _isatty is true for any character device, the null device too.
bool isTerminal(int fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    DWORD mode = 0;
    return handle != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

// A descriptor with a system handle behind it: -1 is none, and -2 a standard descriptor
// the process was started without.
bool isOpen(int fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    return handle != -1 && handle != -2;
}

void putNullDeviceOn(int fd, bool forWriting) {
    const int null = ::_open("NUL", (forWriting ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (null >= 0 && null != fd) {
        ::_dup2(null, fd);
        ::_close(null);
    }
}

void useBinaryStandardStreams() {
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
}

} // namespace sysio
