#include "stream_backend.h"

#include <cstring>

#include "display.h"
#include "line_editor.h"

namespace console {

StreamBackend::StreamBackend(int inputFd, int outputFd, int width, int height)
    : Backend(makeScreen(width, height, false)) {
    in_.fd = inputFd;
    outFd_ = outputFd;
}

StreamBackend::~StreamBackend() {
    flush();
}

namespace {

// True when all eight bytes are printable ASCII (0x20..0x7E), each its own glyph.
bool allPrintableAscii(std::uint64_t v) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const std::uint64_t below = (v - ones * 0x20) & ~v & highs; // some byte < 0x20
    const std::uint64_t above = ((v + ones) | v) & highs;       // some byte >= 0x7F
    return (below | above) == 0;
}

} // namespace

void StreamBackend::write(std::string_view bytes) {
    // This is the path a million-line report takes. Characters go straight into the
    // output block, eight printable ASCII bytes at a time where they stay on the row,
    // other single bytes from a table; the cursor is kept in locals.
    constexpr std::size_t step = 8; // the most one round puts
    char* const limit = out_.get() + outputSize - step;
    char* put = out_.get() + outUsed_;
    int x = screen.x;
    const int width = screen.width;
    const auto advance = [&] {
        if (x < width) {
            ++x;
        } else {
            x = 1;
            lineFeed(screen);
        }
    };
    const char* const in = bytes.data();
    const std::size_t size = bytes.size();
    for (std::size_t pos = 0; pos < size;) {
        if (put > limit) {
            outUsed_ = static_cast<std::size_t>(put - out_.get());
            flush();
            put = out_.get();
        }
        if (pos + step <= size && x + static_cast<int>(step) <= width) {
            std::uint64_t word;
            std::memcpy(&word, in + pos, step);
            if (allPrintableAscii(word)) {
                std::memcpy(put, &word, step);
                put += step;
                pos += step;
                x += static_cast<int>(step);
                continue;
            }
        }
        const EncodedGlyph& glyph = singleByteGlyphs[static_cast<std::uint8_t>(in[pos])];
        if (glyph.length != 0) {
            std::memcpy(put, glyph.bytes, maxCharacterBytes);
            put += glyph.length;
            ++pos;
            advance();
            continue;
        }
        const DisplayUnit unit = nextDisplayUnit(bytes, pos);
        pos += unit.length;
        switch (unit.kind) {
        case UnitKind::Cell:
            put = putCharacter(put, unit.codePoint);
            advance();
            break;
        case UnitKind::LineFeed:
            *put++ = '\n';
            lineFeed(screen);
            break;
        case UnitKind::CarriageReturn:
            x = 1;
            break;
        case UnitKind::Backspace:
            if (x > 1) --x;
            break;
        case UnitKind::Bell:
            break;
        }
    }
    screen.x = x;
    outUsed_ = static_cast<std::size_t>(put - out_.get());
}

void StreamBackend::flush() {
    if (!outFailed_ && !writeAll(outFd_, out_.get(), outUsed_)) outFailed_ = true;
    outUsed_ = 0;
}

bool StreamBackend::takeLine(std::string& line) {
    std::size_t scanned = 0; // bytes after in_.pos already searched
    for (;;) {
        const char* begin = in_.data.data() + in_.pos;
        const std::size_t available = in_.data.size() - in_.pos;
        if (const void* nl = std::memchr(begin + scanned, '\n', available - scanned)) {
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nl) - begin);
            in_.pos += length + 1;
            if (length > 0 && begin[length - 1] == '\r') --length;
            line.assign(begin, length);
            return true;
        }
        scanned = available;
        flush();
        if (!readMoreInput(in_)) {
            line.assign(in_.data, in_.pos);
            in_.pos = in_.data.size();
            return false;
        }
    }
}

std::string StreamBackend::readLine() {
    std::string line;
    takeLine(line);
    std::size_t pos = 0;
    for (int kept = 0; pos < line.size() && kept < maxLineCharacters; ++kept)
        pos += characterLengthAt(line, pos);
    line.resize(pos);
    write(line);
    write("\r\n");
    return line;
}

Key StreamBackend::nextKey() {
    std::string line;
    takeLine(line);
    Key key;
    key.length = 1;
    key.text[0] = line.empty() ? '\r' : line[0];
    return key;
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

} // namespace console
