/*
 * Reads a list of names whole into one string, splits it at NUL bytes, and words the error for a
 * name that cannot be used. The bytes come from a file opened here or from the standard input
 * source; either way a failure comes back as a nonzero errno. Splitting copies each name, so the
 * bytes may go afterwards.
 */
#include "tally/file_list.h"

#include <cerrno>

#include "console/console.h"
#include "sysio/file_io.h"

namespace tally {

namespace {

constexpr std::string_view kStandardInput = "-";

int readNamedList(std::string_view name, std::string& bytes) {
    const sysio::OpenedFile opened = sysio::openForReading(name);
    if (opened.fd < 0) return opened.error != 0 ? opened.error : EIO;
    constexpr std::size_t kListReadSize = 64 * 1024;
    int error = 0;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kListReadSize);
        std::size_t got = 0;
        const sysio::ReadStatus status =
            sysio::readFile(opened.fd, bytes.data() + had, kListReadSize, got);
        // errno is taken here, before closing the file can change it.
        if (status == sysio::ReadStatus::Failed) error = errno != 0 ? errno : EIO;
        // Cuts the buffer back to what was read: with 10 bytes held and 5 got, 65546 shrinks to
        // 15; at the end or on failure, to 10.
        bytes.resize(had + (status == sysio::ReadStatus::Data ? got : 0));
        if (status != sysio::ReadStatus::Data) break;
    }
    sysio::closeFile(opened.fd);
    return error;
}

} // namespace

void appendListedNames(std::string_view bytes, std::vector<std::string>& names) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        // Without a NUL, end is npos and substr takes the rest.
        names.emplace_back(bytes.substr(0, end));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
}

int readList(std::string_view name, InputSource& standardInput, std::string& bytes) {
    bytes.clear();
    if (name != kStandardInput) return readNamedList(name, bytes);
    for (;;) {
        switch (standardInput.read(bytes)) {
        case sysio::ReadStatus::Data:
            break;
        case sysio::ReadStatus::End:
            return 0;
        case sysio::ReadStatus::Failed:
            return standardInput.failureReason() != 0 ? standardInput.failureReason() : EIO;
        }
    }
}

std::string listedNameError(const ListedFiles& list, std::size_t index, std::string_view file) {
    if (index < list.first) return {};
    const char* why;
    if (file.empty()) {
        why = "érvénytelen, üres fájlnév";
    } else if (file == kStandardInput && list.name == kStandardInput) {
        why = "a „-” itt nem lehet fájlnév: a lista maga a szabványos bemenet";
    } else {
        return {};
    }
    // With first at 3, index 5 is shown as name 3 of the list.
    return shownName(list.name) + ":" + std::to_string(index - list.first + 1) + ": " + why;
}

std::string shownName(std::string_view name) {
    if (name.empty()) return "„”";
    return console::dataAsUtf8(name, console::DataEncoding::Utf8);
}

} // namespace tally
