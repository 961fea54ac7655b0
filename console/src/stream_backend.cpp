#include "console/src/stream_backend.h"

#include <algorithm>
#include <cstring>

#include "console/file_io.h"
#include "console/src/line_editor.h"

namespace console {

namespace {

constexpr std::size_t kInputReadSize = 64 * 1024;

// Drops consumed bytes once they are the larger part of the buffer.
void compactInput(InputBuffer& in) {
    if (in.pos == 0) return;
    if (in.pos >= in.data.size()) {
        in.data.clear();
        in.pos = 0;
    } else if (in.pos > in.data.size() / 2) {
        in.data.erase(0, in.pos);
        in.pos = 0;
    }
}

// Reads one more block; false at the end of input or on a failure (see the flags).
bool readMoreInput(InputBuffer& in) {
    if (in.ended) return false;
    compactInput(in);
    // Read on the stack and keep what came: growing the string by a whole block first
    // would fill it with zeros before every read, which is most of a short run's start.
    char block[kInputReadSize];
    std::size_t got = 0;
    switch (readFile(in.fd, block, kInputReadSize, got)) {
    case ReadStatus::Data:
        in.data.append(block, got);
        in.failed = false;
        return true;
    case ReadStatus::End:
        in.ended = true;
        return false;
    case ReadStatus::Failed:
        in.failed = true;
        return false;
    }
    return false;
}

} // namespace

StreamBackend::StreamBackend(int inputFd, int outputFd, int width, int height)
    : Backend(makeScreen(width, height, false)), device_(outputFd) {
    in_.fd = inputFd;
}

StreamBackend::~StreamBackend() {
    out_.flushAtEnd();
}

// Only characters and line feeds are written: the cursor is modelled, not moved, and a
// wrap writes nothing. Runs of single-byte glyphs go in one piece, which is what a long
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

void StreamBackend::writeFormText(std::string_view text) {
    if (!reportMode_) Backend::writeFormText(text);
    out_.appendText(text);
}

void StreamBackend::writeFormData(std::string_view bytes, std::string_view escaped, char escape) {
    if (!reportMode_) Backend::writeFormData(bytes, escaped, escape);
    out_.appendDataAsUtf8(bytes, escaped, escape);
}

void StreamBackend::writeFormRow(std::string_view before, std::string_view bytes,
                                 std::string_view escaped, char escape, std::string_view after) {
    if (!reportMode_) Backend::writeFormRow(before, bytes, escaped, escape, after);
    out_.appendFormRow(before, bytes, escaped, escape, after);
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
    if (reportMode_) return {};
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
    if (reportMode_) return characterKey("\r");
    std::string line;
    takeLine(line, 1);
    return characterKey(line.empty() ? std::string_view("\r") : std::string_view(line));
}

InputResult StreamBackend::readStandardInput(std::string& chunk) {
    if (reportMode_) return InputResult::End;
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

LineTerminalBackend::LineTerminalBackend(int inputFd, int outputFd)
    : StreamBackend(inputFd, outputFd) {}

void LineTerminalBackend::write(std::string_view bytes, std::size_t dataLength) {
    if (echoing_) {
        Backend::write(bytes, dataLength); // the model only
        return;
    }
    if (lineEndEchoed_) {
        lineEndEchoed_ = false;
        // Carriage returns write nothing on a stream; the first line feed after them is
        // the one the terminal has shown already. Data never counts as a line end.
        const std::size_t lineFeed = bytes.find_first_not_of('\r');
        if (dataLength == 0 && lineFeed != std::string_view::npos && bytes[lineFeed] == '\n') {
            Backend::write(bytes.substr(0, lineFeed + 1), 0);
            bytes.remove_prefix(lineFeed + 1);
            if (bytes.empty()) return;
        }
    }
    StreamBackend::write(bytes, dataLength);
}

std::string LineTerminalBackend::readLine() {
    lineEndEchoed_ = false;
    echoing_ = true;
    std::string line = StreamBackend::readLine(); // its echo reaches the model only
    echoing_ = false;
    return line;
}

Key LineTerminalBackend::nextKey() {
    const Key key = StreamBackend::nextKey();
    lineEndEchoed_ = true;
    return key;
}

// A terminal in line mode gives one line per read, so nothing typed is left in the
// buffer of line input and key waits behind what they took.
InputResult LineTerminalBackend::readStandardInput(std::string& chunk) {
    lineEndEchoed_ = false;
    flush();
    char line[4096];
    std::size_t got = 0;
    switch (readFile(inputFd(), line, sizeof line, got)) {
    case ReadStatus::Data:
        chunk.append(line, got);
        return InputResult::Data;
    case ReadStatus::End:
        return InputResult::End;
    case ReadStatus::Failed:
        break;
    }
    return InputResult::Error;
}

} // namespace console
