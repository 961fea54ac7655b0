#include "stream_backend.h"

#include <algorithm>
#include <bit>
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

// Words are taken in little-endian order, so the first byte in memory is the lowest
// and countr_zero finds the first flagged byte.
std::uint64_t loadWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

void storeWord(char* p, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(p, &word, 8);
}

// Flags (bit 7 of a byte) the bytes of v that are not printable ASCII (0x20..0x7E):
// below 0x20 the subtraction, 0x7F the addition, 0x80 and above the byte itself set
// it. Borrows and carries only run upwards from a flagged byte, so the lowest flag is
// always right, and the bytes below it are printable.
std::uint64_t nonPrintable(std::uint64_t v) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    return ((v - ones * 0x20) | (v + ones) | v) & highs;
}

// Puts the printable ASCII bytes at the start of word (the bytes of p) and moves past
// them; returns their count, 8 for a whole word (countr_zero of 0 is 64).
std::size_t putPrintable(std::uint64_t word, const char*& p, char*& out) {
    storeWord(out, word); // only the printable bytes count
    const auto n = static_cast<std::size_t>(std::countr_zero(nonPrintable(word))) / 8;
    p += n;
    out += n;
    return n;
}

// Puts the glyphs of in[pos, stop) while they are single-cell bytes (every byte but
// the controls and possible UTF-8 starts); returns where it stopped. Printable ASCII
// goes eight bytes at a time; fewer than eight before `stop` are taken from the word
// that ends there (when the write has that many bytes), shifted down, so the zero
// bytes above them end the run. There must be room for maxGlyphBytes out per byte in,
// plus 8.
std::size_t putSingleBytes(const char* in, std::size_t pos, std::size_t stop, char*& put) {
    constexpr std::size_t step = 8;
    const char* p = in + pos;
    const char* const end = in + stop;
    char* out = put;
    for (;;) {
        std::size_t n = step;
        while (n == step && end - p >= static_cast<std::ptrdiff_t>(step))
            n = putPrintable(loadWord(p), p, out);
        if (n == step && p < end && stop >= step) {
            const auto left = static_cast<std::size_t>(end - p);
            putPrintable(loadWord(end - step) >> (8 * (step - left)), p, out);
        }
        if (p == end) break;
        const EncodedGlyph& glyph = singleByteGlyphs[static_cast<std::uint8_t>(*p)];
        if (glyph.length == 0) break;
        std::memcpy(out, &glyph, sizeof glyph); // the bytes past the length do not count
        out += glyph.length;
        ++p;
    }
    put = out;
    return static_cast<std::size_t>(p - in);
}

} // namespace

void StreamBackend::write(std::string_view bytes) {
    // This is the path a million-line report takes. Characters go straight into the
    // output block: runs of single-cell bytes that stay on the row in a tight loop (the
    // cursor moves by their count), line ends at once, and whatever else comes (the
    // right edge, backspace, bell, a possible UTF-8 sequence) unit by unit.
    const char* const in = bytes.data();
    const std::size_t size = bytes.size();
    const std::size_t room = size * maxGlyphBytes + 8;
    if (room > outputSize - outUsed_) flush();
    if (room > outputSize) return writeUnits(bytes, 0);
    char* put = out_.get() + outUsed_;
    int x = screen.x;
    std::size_t pos = 0;
    while (pos < size) {
        const auto cells = static_cast<std::size_t>(screen.width - x); // before the edge
        const std::size_t done = putSingleBytes(in, pos, std::min(size, pos + cells), put);
        x += static_cast<int>(done - pos);
        pos = done;
        if (pos == size) break;
        const auto byte = static_cast<std::uint8_t>(in[pos]);
        if (byte == '\r') {
            x = 1;
            ++pos;
            if (pos < size && in[pos] == '\n') { // the usual line end, taken whole
                *put++ = '\n';
                lineFeed(screen);
                ++pos;
            }
        } else if (byte == '\n') {
            *put++ = '\n';
            lineFeed(screen);
            ++pos;
        } else if (mayStartOneCellSequence(byte) && x < screen.width) {
            // A possible UTF-8 start: one cell either way, its glyph or the sequence's.
            const DisplayUnit unit = nextDisplayUnit(bytes, pos);
            put = putCharacter(put, unit.codePoint);
            ++x;
            pos += unit.length;
        } else {
            break;
        }
    }
    screen.x = x;
    outUsed_ = static_cast<std::size_t>(put - out_.get());
    if (pos < size) writeUnits(bytes, pos);
}

void StreamBackend::writeUnits(std::string_view bytes, std::size_t pos) {
    char* const limit = out_.get() + outputSize - maxCharacterBytes;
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
    while (pos < bytes.size()) {
        if (put > limit) {
            outUsed_ = static_cast<std::size_t>(put - out_.get());
            flush();
            put = out_.get();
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
    return characterKey(line.empty() ? std::string_view("\r")
                                     : std::string_view(line).substr(0, 1));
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
