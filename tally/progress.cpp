/*
 * Turns a run's counts into a line of text and redraws it in place, each drawing and erasing
 * relying on the width last shown.
 */
#include "tally/progress.h"

#include <cinttypes>
#include <cstdio>

namespace tally {

namespace {

// Every character of the line takes one cell.
std::size_t cells(std::string_view utf8) {
    std::size_t n = 0;
    // UTF-8 continuation bytes (10xxxxxx) are left out: "fájl" is 5 bytes but 4 cells.
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace

std::string progressText(const ProgressCounts& counts, ProgressClock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Rounded tenths: 120,750,000 bytes in 2.5 s give 483, shown as 48,3; zero elapsed time gives
    // 0, not a division by zero.
    const auto tenths = static_cast<std::uint64_t>(
        seconds > 0 ? static_cast<double>(counts.bytes) / seconds / 1e5 + 0.5 : 0);
    char text[128];
    std::snprintf(text, sizeof text,
                  "%zu/%zu fájl kész, %" PRIu64 " rekord, %" PRIu64 ",%" PRIu64 " MB/s",
                  counts.filesDone, counts.files, counts.records, tenths / 10, tenths % 10);
    return text;
}

ProgressLine::ProgressLine(ProgressOutput& out, ProgressClock::time_point start)
    : out_(out), start_(start) {}

ProgressLine::~ProgressLine() {
    erase();
}

void ProgressLine::update(const ProgressCounts& counts, ProgressClock::time_point now) {
    // After an erase the width is 0, so the next update draws without waiting out kInterval.
    if (now - start_ < kDelay || (shownWidth_ != 0 && now - drawnAt_ < kInterval)) return;
    const std::string text = progressText(counts, now - start_);
    const std::size_t width = cells(text);
    std::string line = "\r" + text;
    if (width < shownWidth_) line.append(shownWidth_ - width, ' ');
    out_.put(line);
    shownWidth_ = std::max(width, shownWidth_);
    drawnAt_ = now;
}

void ProgressLine::erase() {
    // Lets the destructor write nothing after an explicit erase.
    if (shownWidth_ == 0) return;
    out_.put("\r" + std::string(shownWidth_, ' ') + "\r");
    shownWidth_ = 0;
}

} // namespace tally
