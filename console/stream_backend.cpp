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
    std::string& out = out_.data;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const DisplayUnit unit = nextDisplayUnit(bytes, pos);
        pos += unit.length;
        switch (unit.kind) {
        case UnitKind::Cell:
            appendCharacter(out, unit.codePoint);
            if (screen.x < screen.width)
                ++screen.x;
            else
                drawCell(screen, unit.codePoint);
            break;
        case UnitKind::LineFeed:
            out.push_back('\n');
            lineFeed(screen);
            break;
        case UnitKind::CarriageReturn:
            carriageReturn(screen);
            break;
        case UnitKind::Backspace:
            backspace(screen);
            break;
        case UnitKind::Bell:
            break;
        }
    }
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
