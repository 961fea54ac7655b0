#include "console/src/line_terminal_backend.h"

#include "console/src/file_input.h"

namespace console {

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
    switch (readFromFile(inputFd(), line, sizeof line, got)) {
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
