#include "console/src/stream_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/src/line_editor.h"
#include "sysio/file_io.h"
#include "text/utf8.h"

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

// Reads one more block: Data, End (kept in `ended` when the end is final) or Failed
// (its errno in `readError`).
sysio::ReadStatus readMoreInput(InputBuffer& in) {
    if (in.ended) return sysio::ReadStatus::End;
    compactInput(in);
    // Read on the stack and keep what came: growing the string by a whole block first
    // would fill it with zeros before every read, which is most of a short run's start.
    char block[kInputReadSize];
    std::size_t got = 0;
    const sysio::ReadStatus status = sysio::readFile(in.fd, block, kInputReadSize, got);
    switch (status) {
    case sysio::ReadStatus::Data:
        in.data.append(block, got);
        break;
    case sysio::ReadStatus::End:
        in.ended = in.endIsFinal;
        break;
    case sysio::ReadStatus::Failed:
        in.readError = errno;
        break;
    }
    return status;
}

} // namespace

StreamBackend::StreamBackend(int inputFd, int outputFd, int width, int height,
                             std::size_t outputCapacity)
    : Backend(makeScreen(width, height, false)), device_(outputFd), out_(device_, outputCapacity) {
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

void StreamBackend::write(std::string_view bytes, std::size_t dataLength, DataEncoding encoding) {
    if (writeOnTheRow(bytes, dataLength, encoding)) return;
    Drawing drawing{out_};
    drawBytes(screen, bytes, dataLength, encoding, drawing);
}

// Data, then printable ASCII, then at most a line end: what drawBytes makes of it, put in
// one piece, when it all stays on the cursor's row. A list's line is such a write.
bool StreamBackend::writeOnTheRow(std::string_view bytes, std::size_t dataLength,
                                  DataEncoding encoding) {
    std::string_view text = bytes.substr(dataLength);
    const bool lineEnd = text.ends_with("\r\n");
    if (lineEnd) text.remove_suffix(2);
    // Each glyph takes a byte at least, so the row holds them wherever the data's
    // sequences lie, and nothing wraps.
    const auto width = static_cast<std::size_t>(screen.width);
    if (static_cast<std::size_t>(screen.x) + dataLength + text.size() > width) return false;
    constexpr std::size_t kWordMore = 8;
    if (!out_.makeRoom(dataLength * kMaxByteUtf8 + text.size() + kWordMore + 1)) return false;
    const std::size_t mark = out_.mark();
    const std::size_t glyphs = out_.putDataGlyphs(bytes.substr(0, dataLength), encoding);
    if (!out_.putPlainText(text)) {
        out_.backTo(mark);
        return false;
    }
    screen.x += static_cast<int>(glyphs + text.size());
    if (lineEnd) {
        carriageReturn(screen);
        out_.putByte('\n');
        lineFeed(screen);
    }
    return true;
}

bool StreamBackend::writeDataLines(const DataLines& lines) {
    if (screen.x != 1 || lines.widest >= static_cast<std::size_t>(screen.width)) return false;
    out_.writeThrough({lines.bytes.data(), lines.size});
    // Each line ends back at the first column, one row down.
    const auto rows = static_cast<std::uint64_t>(lines.lines);
    const auto room = static_cast<std::uint64_t>(screen.height - screen.y);
    if (rows <= room) {
        screen.y += static_cast<int>(rows);
    } else {
        screen.scrolls += rows - room;
        screen.y = screen.height;
    }
    return true;
}

void StreamBackend::writeFormText(std::string_view text) {
    if (!reportMode_) Backend::writeFormText(text);
    out_.writeThrough(text);
}

void StreamBackend::writeFormRow(std::string_view before, std::string_view bytes,
                                 std::string_view escaped, char escape, DataEncoding encoding,
                                 std::string_view after) {
    if (!reportMode_) Backend::writeFormRow(before, bytes, escaped, escape, encoding, after);
    out_.appendFormRow(before, bytes, escaped, escape, encoding, after);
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
        const sysio::ReadStatus status = readMoreInput(in_);
        if (status == sysio::ReadStatus::Failed) answersUnreadable(in_.readError);
        if (status == sysio::ReadStatus::End) {
            if (!cut) line.assign(in_.data, in_.pos);
            in_.pos = in_.data.size();
            return false;
        }
    }
}

void StreamBackend::answersUnreadable(int error) {
    throw InputFailed(error);
}

bool StreamBackend::takeAnswerLine(std::string& line) {
    const bool lineFeedCame = takeLine(line, kMaxLineCharacters * kMaxCharacterBytes);
    std::size_t pos = 0;
    for (int kept = 0; pos < line.size() && kept < kMaxLineCharacters; ++kept)
        pos += text::characterLengthAt(line, pos);
    line.resize(pos);
    return lineFeedCame;
}

bool StreamBackend::takeKeyLine(Key& key) {
    std::string line;
    const bool lineFeedCame = takeLine(line, 1);
    key = characterKey(line.empty() ? std::string_view("\r") : std::string_view(line));
    return lineFeedCame;
}

std::string StreamBackend::readLine() {
    if (reportMode_) return {};
    std::string line;
    takeAnswerLine(line);
    write(line, 0, DataEncoding::Utf8);
    write("\r\n", 0, DataEncoding::Utf8);
    return line;
}

Key StreamBackend::nextKey() {
    if (reportMode_) return characterKey("\r");
    Key key;
    takeKeyLine(key);
    return key;
}

sysio::ReadStatus StreamBackend::readStandardInput(std::string& chunk) {
    if (reportMode_) return sysio::ReadStatus::End;
    if (in_.pos >= in_.data.size()) {
        flush();
        if (const sysio::ReadStatus status = readMoreInput(in_); status != sysio::ReadStatus::Data)
            return status;
    }
    chunk.append(in_.data, in_.pos, std::string::npos);
    in_.pos = in_.data.size();
    return sysio::ReadStatus::Data;
}

void StreamBackend::giveBackStandardInput(std::string_view unread) {
    in_.data.insert(in_.pos, unread);
}

LineTerminalBackend::LineTerminalBackend(int inputFd, int outputFd)
    : StreamBackend(inputFd, outputFd) {
    takeEachEndForALine();
}

void LineTerminalBackend::answersUnreadable(int) {
    throw TerminalGone();
}

void LineTerminalBackend::write(std::string_view bytes, std::size_t dataLength,
                                DataEncoding encoding) {
    if (echoing_) {
        Backend::write(bytes, dataLength, encoding); // the model only
        return;
    }
    if (lineEndEchoed_) {
        lineEndEchoed_ = false;
        // Carriage returns write nothing on a stream; the first line feed after them is
        // the one the terminal has shown already. Data never counts as a line end.
        const std::size_t lineFeed = bytes.find_first_not_of('\r');
        if (dataLength == 0 && lineFeed != std::string_view::npos && bytes[lineFeed] == '\n') {
            Backend::write(bytes.substr(0, lineFeed + 1), 0, encoding);
            bytes.remove_prefix(lineFeed + 1);
            if (bytes.empty()) return;
        }
    }
    StreamBackend::write(bytes, dataLength, encoding);
}

// The terminal has shown the line, and its line end when Enter ended it: the model
// follows. After Ctrl+D the line end is written.
std::string LineTerminalBackend::readLine() {
    lineEndEchoed_ = false;
    std::string line;
    const bool lineFeedCame = takeAnswerLine(line);
    echoing_ = true;
    write(line, 0, DataEncoding::Utf8);
    if (lineFeedCame) write("\r\n", 0, DataEncoding::Utf8);
    echoing_ = false;
    if (!lineFeedCame) write("\r\n", 0, DataEncoding::Utf8);
    return line;
}

Key LineTerminalBackend::nextKey() {
    Key key;
    lineEndEchoed_ = takeKeyLine(key);
    return key;
}

// A terminal in line mode gives one line per read, so nothing typed is left in the
// buffer of line input and key waits behind what they took.
sysio::ReadStatus LineTerminalBackend::readStandardInput(std::string& chunk) {
    lineEndEchoed_ = false;
    flush();
    char line[4096];
    std::size_t got = 0;
    switch (sysio::readFile(inputFd(), line, sizeof line, got)) {
    case sysio::ReadStatus::Data:
        chunk.append(line, got);
        return sysio::ReadStatus::Data;
    case sysio::ReadStatus::End:
        break;
    case sysio::ReadStatus::Failed:
        answersUnreadable(errno);
    }
    return sysio::ReadStatus::End;
}

} // namespace console
