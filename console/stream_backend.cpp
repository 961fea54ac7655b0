#include "stream_backend.h"

#include <cstring>

#include "display.h"
#include "line_editor.h"

namespace console {

StreamBackend::StreamBackend(int inputFd, int outputFd, int width, int height)
    : Backend(makeScreen(width, height, false)) {
    in_.fd = inputFd;
    out_.fd = outputFd;
}

StreamBackend::~StreamBackend() {
    flush();
}

void StreamBackend::write(std::string_view bytes) {
    // Characters are put straight into the buffer's room and the cursor is kept in
    // locals: this is the path a million-line report takes.
    std::string& out = out_.data;
    const std::size_t used = out.size();
    out.resize(used + bytes.size() * maxCharacterBytes);
    char* put = out.data() + used;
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
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto byte = static_cast<std::uint8_t>(bytes[pos]);
        if (byte >= 0x20 && byte < 0x7F) { // printable ASCII is its own glyph
            put = putCharacter(put, byte);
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
    out.resize(static_cast<std::size_t>(put - out.data()));
    flushIfFull(out_);
}

void StreamBackend::flush() {
    flushOutput(out_);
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
