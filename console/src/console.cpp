// The public console functions: each one acts on the installed backend.
#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "console/src/backend.h"
#include "console/src/display.h"
#include "console/src/output_buffer.h"

namespace console {

namespace {

// Not owned: InstalledBackend sets and restores it, and the backend must outlive its installation.
Backend* current = nullptr;

// Turns a call made before any console is installed into an exception instead of a null
// dereference.
Backend& installed() {
    if (current == nullptr) throw std::logic_error("no console is installed");
    return *current;
}

// The byte a key wait answers for a key with a character: a single byte as it is, a
// UTF-8 sequence as its code page 852 byte, or '?' when it has none.
std::uint8_t byteForCharacterKey(const Key& key) {
    const std::string_view bytes = key.bytes();
    if (bytes.empty()) return 0;
    if (bytes.size() == 1) return static_cast<std::uint8_t>(bytes[0]);
    const Glyph s = oneCellSequenceAt(bytes, 0);
    // The sequence must cover all of the key's bytes; one that covers only some of them falls
    // through to '?'.
    if (s.length == bytes.size()) {
        const int b = codePage852ByteFor(s.codePoint);
        if (b >= 0) return static_cast<std::uint8_t>(b);
    }
    return '?';
}

} // namespace

OutputFailed::OutputFailed(int error)
    : std::runtime_error(std::string("a kimenet nem írható: ") + std::strerror(error)) {}

InputFailed::InputFailed(int error)
    : std::runtime_error(std::string("a bemenet nem olvasható: ") + std::strerror(error)) {}

// previous_ takes the old backend in the initializer list, before the body overwrites current.
InstalledBackend::InstalledBackend(Backend& backend) : backend_(&backend), previous_(current) {
    current = backend_;
}

InstalledBackend::~InstalledBackend() {
    // If another backend was installed later and is still current, it stays in place.
    if (current == backend_) current = previous_;
}

Backend* installedBackend() {
    return current;
}

std::string dataAsUtf8(std::string_view bytes, DataEncoding encoding) {
    std::string text;
    // Each pass decodes one glyph and steps over the bytes it took, so a multi-byte sequence comes
    // out as one character.
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Glyph glyph = nextDataGlyph(bytes, pos, encoding);
        char character[kMaxCharacterBytes];
        // putCharacter returns the end of what it wrote, so the difference is the byte count.
        text.append(character,
                    static_cast<std::size_t>(putCharacter(character, glyph.codePoint) - character));
        pos += glyph.length;
    }
    return text;
}

void setTextColor(std::uint8_t c) {
    installed().setTextColor(c);
}
void clearScreen() {
    installed().clearScreen();
}
int cursorColumn() {
    return installed().screen.x;
}
int cursorRow() {
    return installed().screen.y;
}
int windowWidth() {
    return installed().screen.width;
}
int windowHeight() {
    return installed().screen.height;
}
void moveCursor(int x, int y) {
    installed().moveCursor(x, y);
}
void write(std::string_view bytes) {
    installed().write(bytes, 0, DataEncoding::Utf8);
}
void writeData(std::string_view bytes, DataEncoding encoding) {
    installed().write(bytes, bytes.size(), encoding);
}
void writeWithData(std::string_view bytes, std::size_t dataLength, DataEncoding encoding) {
    installed().write(bytes, dataLength, encoding);
}
void writeNumber(std::int64_t n) {
    char digits[20]; // "-9223372036854775808"
    const char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    installed().write({digits, static_cast<std::size_t>(end - digits)}, 0, DataEncoding::Utf8);
}
void endLine() {
    installed().write("\r\n", 0, DataEncoding::Utf8);
}
bool addDataLine(DataLines& lines, std::string_view data, DataEncoding encoding,
                 std::string_view text) {
    if (!text.ends_with("\r\n")) return false;
    text.remove_suffix(2);
    // Room for the longest glyphs, the text, a word more and the line feed.
    const std::size_t most = data.size() * kMaxByteUtf8 + text.size() + 8 + 1;
    // Grown by a fixed step, not doubled: the room is written to as it is made, and a
    // report holds several such buffers at once.
    constexpr std::size_t kStep = 16 * 1024;
    if (lines.bytes.size() - lines.size < most) lines.bytes.resize(lines.size + most + kStep);
    char* const start = lines.bytes.data() + lines.size;
    std::size_t glyphs = 0;
    char* out = putDataGlyphs(start, data, encoding, glyphs);
    if (!putPlainText(out, text)) return false;
    *out++ = '\n';
    lines.size = static_cast<std::size_t>(out - lines.bytes.data());
    ++lines.lines;
    lines.widest = std::max(lines.widest, glyphs + text.size());
    return true;
}

namespace {

// Room for `size` more bytes and a word.
char* roomFor(DataLines& lines, std::size_t size) {
    constexpr std::size_t kStep = 16 * 1024;
    if (lines.bytes.size() - lines.size < size + 8)
        lines.bytes.resize(lines.size + size + 8 + kStep);
    return lines.bytes.data() + lines.size;
}

// Bytes at `out`, none from an empty view (whose data may be a null pointer).
char* putBytes(char* out, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

} // namespace

void addFormText(DataLines& lines, std::string_view text) {
    putBytes(roomFor(lines, text.size()), text);
    lines.size += text.size();
}

void addFormRow(DataLines& lines, std::string_view before, std::string_view bytes,
                std::string_view escaped, char escape, DataEncoding encoding,
                std::string_view after) {
    // Each byte's glyph, or an escape and the byte: kMaxByteUtf8 bytes at most.
    char* out = roomFor(lines, before.size() + bytes.size() * kMaxByteUtf8 + after.size());
    char* const start = lines.bytes.data();
    out = putBytes(out, before);
    // Up to each byte to escape, the glyphs as the console shows the data: an ASCII byte
    // to escape is no part of any sequence.
    std::size_t from = 0;
    while (from <= bytes.size()) {
        std::size_t stop = bytes.size();
        for (const char e : escaped) {
            if (stop == from) break;
            if (const void* at = std::memchr(bytes.data() + from, e, stop - from))
                stop = static_cast<std::size_t>(static_cast<const char*>(at) - bytes.data());
        }
        std::size_t glyphs = 0;
        out = putDataGlyphs(out, bytes.substr(from, stop - from), encoding, glyphs);
        if (stop == bytes.size()) break;
        *out++ = escape;
        *out++ = bytes[stop];
        from = stop + 1;
    }
    out = putBytes(out, after);
    lines.size = static_cast<std::size_t>(out - start);
}

bool writeDataLines(const DataLines& lines) {
    return installed().writeDataLines(lines);
}

void writeFormText(std::string_view text) {
    installed().writeFormText(text);
}
void writeFormRow(std::string_view before, std::string_view bytes, std::string_view escaped,
                  char escape, DataEncoding encoding, std::string_view after) {
    installed().writeFormRow(before, bytes, escaped, escape, encoding, after);
}
std::string readLine() {
    return installed().readLine();
}

std::uint8_t waitKey() {
    Backend& b = installed();
    // A code still owed from the last key goes out before a new key is asked for. Up, for example,
    // gives 0 on one call and 72 on the next. Clearing the field to -1 makes sure the code is
    // delivered once.
    if (b.heldBackCode >= 0) {
        const auto code = static_cast<std::uint8_t>(b.heldBackCode);
        b.heldBackCode = -1;
        return code;
    }
    const Key key = b.nextKey();
    if (key.type == Key::Type::Extended) {
        // Kept in the backend, not in a global, so a half-delivered key stays with the console it
        // came from when another is installed.
        b.heldBackCode = key.code;
        return 0;
    }
    return byteForCharacterKey(key);
}

sysio::ReadStatus readStandardInput(std::string& chunk) {
    return installed().readStandardInput(chunk);
}
void giveBackStandardInput(std::string_view unread) {
    installed().giveBackStandardInput(unread);
}
void flush() {
    installed().flush();
}

} // namespace console
