// A large regular file read in parts (file_parts.h). The parts begin at line starts chosen
// where the lines before and after hold different names, so that a sorted file's parts
// are runs that join end to end; each part is read by a data file of its own, at offsets
// of the one descriptor, up to its first record that starts in the next part. A part is
// right when the record before its end ends exactly where the next part begins: then the
// next part's first record starts where the merge of the whole file would start it.
// Anything else, and any stop, leaves the file to that merge.
#include "tally/merge/file_parts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sysio/file_io.h"
#include "sysio/worker_thread.h"
#include "tally/merge/merge.h"
#include "tally/merge/pending_utf8_names.h"
#include "tally/reader/datafile.h"

namespace tally {

namespace {

// The name of a line of the usual form, "LOKI LIVI CITY", as far as a line start is
// chosen by it: what follows the second run of bytes above the blank. Empty for a line
// without two such runs.
std::string_view nameOfLine(std::string_view line) {
    std::size_t at = 0;
    for (int token = 0; token < 2; ++token) {
        while (at < line.size() && static_cast<unsigned char>(line[at]) <= ' ') ++at;
        if (at == line.size()) return {};
        while (at < line.size() && static_cast<unsigned char>(line[at]) > ' ') ++at;
    }
    std::string_view name = line.substr(at);
    if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    return name;
}

// A line start at or after `target` where the lines before and after hold names that
// differ (the first line start found when there is none nearby); 0 when no line ends
// within the bytes looked at.
std::uint64_t lineStartNear(int fd, std::uint64_t target, std::uint64_t size) {
    constexpr std::uint64_t kBefore = 256;
    constexpr std::size_t kLookedAt = 64 * 1024;
    const std::uint64_t from = target > kBefore ? target - kBefore : 0;
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(kLookedAt, size - from)),
                      '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        std::size_t got = 0;
        if (sysio::readFileAt(fd, bytes.data() + have, bytes.size() - have, from + have, got) !=
            sysio::ReadStatus::Data)
            break;
        have += got;
    }
    const std::string_view window(bytes.data(), have);
    std::uint64_t first = 0;
    std::size_t lineEnd = window.find('\n', static_cast<std::size_t>(target - from));
    // The line that ends at lineEnd, from the line end before it.
    for (int tries = 0; lineEnd != std::string_view::npos && tries < 256; ++tries) {
        const std::size_t next = window.find('\n', lineEnd + 1);
        const std::uint64_t start = from + lineEnd + 1;
        if (start >= size) break;
        if (first == 0) first = start;
        if (next == std::string_view::npos) break;
        const std::size_t before = window.rfind('\n', lineEnd == 0 ? 0 : lineEnd - 1);
        if (before != std::string_view::npos || from == 0) {
            const std::size_t lineFrom = before == std::string_view::npos ? 0 : before + 1;
            const std::string_view previous =
                nameOfLine(window.substr(lineFrom, lineEnd - lineFrom));
            const std::string_view following =
                nameOfLine(window.substr(lineEnd + 1, next - lineEnd - 1));
            if (!previous.empty() && !following.empty() && previous != following) return start;
        }
        lineEnd = next;
    }
    return first;
}

struct Part {
    std::uint64_t from = 0;
    std::uint64_t to = 0; // where the next part begins
    TLista list{};
    WaitingRecords waiting;
    PendingUtf8Names names;
    DataFile file;
    bool read = false;     // read without a stop
    std::uint64_t end = 0; // just after the last record read
    bool atMark = false;   // the data ended in it, at byte 26
};

// The file whose parts are read: its descriptor, its size, and its name for the stops.
struct PartedFile {
    int fd = -1;
    std::uint64_t size = 0;
    std::string_view FN;
};

void readPart(Part& part, const PartedFile& whole) noexcept {
    try {
        Ures(part.list);
        openDataFilePart(part.file, whole.fd, part.from, whole.size);
        DataFile& F = part.file;
        if (!atEndOfData(F)) {
            mergeRecords(part.list, whole.FN, F, part.waiting, part.names, false, part.to);
            handOverWaiting(part.list, part.waiting);
        }
        if (fetchError(F) != kNoError) return;
        part.end = consumedTo(F);
        part.atMark = F.pos < F.end && F.block[F.pos] == kEndOfDataMark;
        part.read = true;
    } catch (...) {
        // A stop of any kind: the merge of the whole file tells it.
    }
}

// What a thread is given: a part to read, of that file.
struct PartWork {
    Part* part = nullptr;
    const PartedFile* whole = nullptr;
};

void readPartOnThread(void* context) noexcept {
    const PartWork& work = *static_cast<const PartWork*>(context);
    readPart(*work.part, *work.whole);
}

} // namespace

unsigned partHelpers() {
    return std::min(sysio::helperThreads(), kMostParts - 1);
}

bool mergeInParts(TLista& L, std::string_view FN, DataFile& F, unsigned helpers,
                  std::uint64_t partsFrom) {
    if (F.fd < 0 || F.source != nullptr || F.readsAPart || F.sizeAtOpen < partsFrom ||
        F.pendingError != kNoError)
        return false;
    const std::uint64_t size = F.sizeAtOpen;
    const std::uint64_t start = consumedTo(F);
    // Each part as large as the smallest file read in parts: a part's list wastes up to
    // half its last block, which the list's own blocks would not.
    const std::uint64_t count = std::min<std::uint64_t>(
        helpers + 1, (size - start) / std::max<std::uint64_t>(partsFrom, 1));
    if (count < 2) return false;
    std::vector<std::uint64_t> starts = {start};
    for (std::uint64_t k = 1; k < count; ++k) {
        const std::uint64_t at = lineStartNear(F.fd, start + k * ((size - start) / count), size);
        if (at > starts.back() && at < size) starts.push_back(at);
    }
    if (starts.size() < 2) return false;

    std::vector<Part> parts(starts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        parts[k].from = starts[k];
        parts[k].to = k + 1 < starts.size() ? starts[k + 1] : size;
    }
    // The first part here, the others on threads while there are threads to be had; the
    // rest here after the first.
    const PartedFile whole{F.fd, size, FN};
    std::array<PartWork, kMostParts - 1> work;
    std::array<sysio::WorkerThread, kMostParts - 1> threads;
    std::size_t started = 1;
    for (; started < parts.size() && started - 1 < threads.size(); ++started) {
        work[started - 1] = {&parts[started], &whole};
        if (!threads[started - 1].start(&readPartOnThread, &work[started - 1])) break;
    }
    readPart(parts[0], whole);
    for (std::size_t k = started; k < parts.size(); ++k) readPart(parts[k], whole);
    for (sysio::WorkerThread& thread : threads) thread.join();

    std::size_t kept = parts.size();
    bool right = true;
    for (std::size_t k = 0; k < parts.size() && right; ++k) {
        if (!parts[k].read) {
            right = false;
        } else if (parts[k].atMark) {
            kept = k + 1; // nothing after the end of the data counts
            break;
        } else if (k + 1 < parts.size() && parts[k].end != parts[k + 1].from) {
            right = false;
        }
    }
    if (!right) {
        for (Part& part : parts) Ures(part.list);
        return false;
    }
    bool utf8 = true;
    std::uint64_t records = 0;
    for (std::size_t k = 0; k < kept; ++k) {
        utf8 = utf8 && parts[k].file.utf8.valid;
        records += parts[k].file.recordsRead;
    }
    const NameEncoding encoding = utf8 ? NameEncoding::Utf8 : NameEncoding::CodePage852;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k < kept) {
            parts[k].names.settle(encoding, parts[k].waiting.records, 0);
            takeRunsOf(L, parts[k].list);
        } else {
            Ures(parts[k].list);
        }
    }
    readInParts(F, records, encoding);
    return true;
}

} // namespace tally
