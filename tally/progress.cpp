/*
 * Turns running counts into a status text and keeps it on one terminal row. Updates pass the time
 * and hold-back checks before the text is cut, padded and put out. Drawing and erasing share
 * shownWidth_, which must match what the output still shows, so both first ask whether the line
 * has gone.
 */
#include "tally/progress.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "text/utf8.h"

namespace tally {

std::string progressText(const ProgressCounts& counts, ProgressClock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Tenths of a million bytes per second, rounded by the 0.5: 24,150,000 bytes in 0.5 s give
    // 483, shown as "48,3". No elapsed time gives 0, not a division by zero.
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

// Short of the last column: a terminal's wrap there is deferred, or not.
std::size_t ProgressLine::room() {
    const std::size_t columns = out_.width();
    return columns == 0 ? std::string::npos : columns - 1;
}

void ProgressLine::update(const ProgressCounts& counts, ProgressClock::time_point now) {
    // Comes before the interval test: a width of 0 lets a vanished line be redrawn at once.
    if (out_.takeGone()) shownWidth_ = 0;
    if (now - start_ < kDelay || (shownWidth_ != 0 && now - drawnAt_ < kInterval)) return;
    if (heldBack_ || !out_.mayDraw()) return;
    const std::size_t limit = room();
    if (limit == 0) return;
    std::string shown = progressText(counts, now - start_);
    std::size_t width = 0;
    std::size_t end = 0;
    // Steps by whole characters, one cell each, so the cut never splits the bytes of "á".
    for (; end < shown.size() && width < limit; ++width) end += text::characterLengthAt(shown, end);
    shown.resize(end);
    const std::size_t covered = std::min(shownWidth_, limit);
    std::string line = "\r" + shown;
    if (width < covered) line.append(covered - width, ' ');
    // Blanks count too: 38 cells drawn over 40 keep 40.
    shownWidth_ = std::max(width, covered);
    out_.put(line, shownWidth_);
    drawnAt_ = now;
}

void ProgressLine::erase() {
    if (out_.takeGone()) shownWidth_ = 0;
    if (shownWidth_ == 0) return;
    const std::size_t blanks = std::min(shownWidth_, room());
    out_.put("\r" + std::string(blanks, ' ') + "\r", 0);
    shownWidth_ = 0;
}

void ProgressLine::readingStandardInput(bool reading) {
    heldBack_ = reading && out_.isStandardInput();
    if (heldBack_) erase();
}

} // namespace tally
