// The reader's system calls on Windows. Names are UTF-8 (typed on the console they
// arrive as UTF-16 and are kept as UTF-8), so a file is opened through the wide-character
// functions; a name that is not valid UTF-8 names no file.
#include <algorithm>
#include <climits>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "tally/reader/data_file_system.h"

namespace tally {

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

int openDataFileByName(std::string_view name) {
    std::wstring path;
    if (!wideName(name, path)) return -1;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    // Bytes as they are, and never inherited by a child.
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return -1;
    // The system does not open a folder this way; should it, it is no data file either.
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFDIR) {
        ::_close(fd);
        return -1;
    }
    return fd;
}

std::ptrdiff_t readDataFile(int fd, unsigned char* into, std::size_t size) {
    const auto asked = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
    return ::_read(fd, into, asked);
}

bool bytesLeftInDataFile(int fd, std::uint64_t& left) {
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
    const __int64 offset = ::_lseeki64(fd, 0, SEEK_CUR);
    // A file cut while it is read: nothing left of it.
    left =
        offset < 0 || offset > info.st_size ? 0 : static_cast<std::uint64_t>(info.st_size - offset);
    return true;
}

void closeDataFileDescriptor(int fd) {
    ::_close(fd);
}

} // namespace tally
