#include "console/src/stream_backend.h"

#include <algorithm>
#include <cstring>

#include "console/src/draw.h"
#include "console/src/line_editor.h"

namespace console {

StreamBackend::StreamBackend(int inputFd, int outputFd, int width, int height)
    : Backend(makeScreen(width, height, false)), device_(outputFd) {
    in_.fd = inputFd;
}

StreamBackend::~StreamBackend() {
    out_.flushAtEnd();
}

// Only characters and line feeds are written: the cursor is modelled, not moved, and a
// wrap writes nothing. Runs of single-glyph bytes go in one piece, which is what a long
// report is made of.
struct StreamBackend::Drawing {
    static constexpr bool kTakesGlyphRuns = true;
    OutputBuffer& out;

    std::size_t glyphRun(std::string_view bytes) { return out.appendGlyphRun(bytes); }
    void cell(char32_t codePoint, Advance) { out.appendCell(codePoint); }
    void lineFeed(bool) { out.appendControl("\n"); }
    void carriageReturn() {}
    void backspace() {}
};

void StreamBackend::write(std::string_view bytes, std::size_t dataLength) {
    Drawing drawing{out_};
    drawBytes(screen, bytes, dataLength, drawing);
}

void StreamBackend::flush() {
    out_.flush();
}

bool StreamBackend::takeLine(std::string& line, std::size_t keep) {
    bool cut = false;        // longer than `keep`: `line` holds its start, the rest is dropped
    std::size_t scanned = 0; // bytes after in_.pos already searched
    for (;;) {
        const char* begin = in_.data.data() + in_.pos;
        const std::size_t available = in_.data.size() - in_.pos;
        if (const void* nl = std::memchr(begin + scanned, '\n', available - scanned)) {
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nl) - begin);
            in_.pos += length + 1;
            if (cut) return true;
            if (length > 0 && begin[length - 1] == '\r') --length;
            line.assign(begin, std::min(length, keep));
            return true;
        }
        // A carriage return past the kept bytes is dropped with the rest, so the start
        // of a long line can be kept as soon as it is there.
        if (!cut && available > keep) {
            line.assign(begin, keep);
            cut = true;
        }
        if (cut) {
            in_.pos = in_.data.size();
            scanned = 0;
        } else {
            scanned = available;
        }
        flush();
        if (!readMoreInput(in_)) {
            if (!cut) line.assign(in_.data, in_.pos);
            in_.pos = in_.data.size();
            return false;
        }
    }
}

std::string StreamBackend::readLine() {
    std::string line;
    takeLine(line, kMaxLineCharacters * kMaxCharacterBytes);
    std::size_t pos = 0;
    for (int kept = 0; pos < line.size() && kept < kMaxLineCharacters; ++kept)
        pos += characterLengthAt(line, pos);
    line.resize(pos);
    write(line, 0);
    write("\r\n", 0);
    return line;
}

Key StreamBackend::nextKey() {
    std::string line;
    takeLine(line, 1);
    return characterKey(line.empty() ? std::string_view("\r") : std::string_view(line));
}

InputResult StreamBackend::readStandardInput(std::string& chunk) {
    if (in_.pos >= in_.data.size()) {
        flush();
        if (!readMoreInput(in_)) return in_.failed ? InputResult::Error : InputResult::End;
    }
    chunk.append(in_.data, in_.pos, std::string::npos);
    in_.pos = in_.data.size();
    return InputResult::Data;
}

void StreamBackend::giveBackStandardInput(std::string_view unread) {
    in_.data.insert(in_.pos, unread);
}

} // namespace console
