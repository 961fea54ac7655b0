// The public console functions: each one acts on the installed backend.
#include "console/console.h"

#include <charconv>
#include <stdexcept>

#include "console/src/backend.h"
#include "console/src/display.h"

namespace console {

namespace {

Backend* current = nullptr;

Backend& installed() {
    if (current == nullptr) throw std::logic_error("no console is installed");
    return *current;
}

} // namespace

Backend* installBackend(Backend* backend) {
    Backend* previous = current;
    current = backend;
    return previous;
}

Backend* installedBackend() {
    return current;
}

std::uint8_t byteForCharacterKey(const Key& key) {
    const std::string_view bytes = key.bytes();
    if (bytes.empty()) return 0;
    if (bytes.size() == 1) return static_cast<std::uint8_t>(bytes[0]);
    const AcceptedSequence s = acceptedSequenceAt(bytes, 0);
    if (s.length == bytes.size()) {
        const int b = codePage852ByteFor(s.codePoint);
        if (b >= 0) return static_cast<std::uint8_t>(b);
    }
    return '?';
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
    installed().write(bytes);
}
void writeNumber(std::int64_t n) {
    char digits[20]; // "-9223372036854775808"
    const char* const end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    installed().write({digits, static_cast<std::size_t>(end - digits)});
}
void endLine() {
    installed().write("\r\n");
}
std::string readLine() {
    return installed().readLine();
}

std::uint8_t waitKey() {
    Backend& b = installed();
    if (b.heldBackCode >= 0) {
        const auto code = static_cast<std::uint8_t>(b.heldBackCode);
        b.heldBackCode = -1;
        return code;
    }
    const Key key = b.nextKey();
    if (key.type == Key::Type::Extended) {
        b.heldBackCode = key.code;
        return 0;
    }
    return byteForCharacterKey(key);
}

InputResult readStandardInput(std::string& chunk) {
    return installed().readStandardInput(chunk);
}
void flush() {
    installed().flush();
}

} // namespace console
